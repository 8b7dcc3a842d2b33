/*
 * Finds where an opening tag ends, and looks up or lists its attributes through forEachAttribute.
 * The lookups stop quietly at the first thing that is not a proper attribute, so they rely on a
 * well-formed tag.
 */
#include "attributes.h"

namespace tagsplice {

OpeningTag findTagEnd(std::string_view text, size_t from) {
  OpeningTag tag;
  const char* const data = text.data();
  const size_t size = text.size();
  size_t i = from;
  while (i < size) {
    const char c = data[i];
    if (c == '>') {
      tag.end = i + 1;
      // Reads the byte before '>', so `from` must be at least 1, as it is when the '<' stands
      // before it.
      tag.selfClosing = data[i - 1] == '/';
      return tag;
    }
    if (c == '<') return tag;  // the next markup: this tag never ends
    if (isQuote(c)) {
      // A quoted run: '>', '<' and '/' inside it are data.
      const void* close = std::memchr(data + i + 1, c, size - i - 1);
      if (close == nullptr) return tag;
      // Lands on the closing quote, which the increment below steps over so that it does not open
      // a new run.
      i = static_cast<size_t>(static_cast<const char*>(close) - data);
    }
    ++i;
  }
  return tag;
}

bool findStrictAttribute(std::string_view text, size_t tagStart,
                         std::string_view name, AttributeValue& value) {
  bool found = false;
  forEachAttribute(text, tagStart, [&](const TagAttribute& attribute) {
    const std::string_view written = text.substr(
        attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
    // The match is exact, with case and any prefix counting; returning true moves on to the next
    // attribute.
    if (written != name) return true;
    value.begin = attribute.valueBegin;
    value.end = attribute.valueEnd;
    value.quote = attribute.quote;
    found = true;
    return false;
  });
  return found;
}

// The views point into `text`, so its storage must outlive the result.
std::vector<std::pair<std::string_view, std::string_view>> attributesOf(
    std::string_view text, size_t tagStart) {
  std::vector<std::pair<std::string_view, std::string_view>> found;
  forEachAttribute(text, tagStart, [&](const TagAttribute& attribute) {
    found.emplace_back(text.substr(attribute.nameBegin,
                                   attribute.nameEnd - attribute.nameBegin),
                       text.substr(attribute.valueBegin,
                                   attribute.valueEnd - attribute.valueBegin));
    return true;
  });
  return found;
}

}  // namespace tagsplice
