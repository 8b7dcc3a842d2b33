#include "tag_search.h"

namespace tagsplice {

TagRecord makeTagRecord(std::string_view name) {
  TagRecord record;
  record.name = std::string(name);
  record.openTag = "<" + record.name + ">";
  record.closeTag = "</" + record.name + ">";
  return record;
}

size_t findTag(std::string_view document, std::string_view name, bool closing) {
  std::string needle;
  needle.reserve(name.size() + 3);
  needle += closing ? "</" : "<";
  needle += name;
  needle += '>';
  const size_t plain = document.find(needle);
  if (plain != npos || closing) return plain;
  needle.back() = ' ';
  return document.find(needle);
}

OpeningTag scanOpeningTag(std::string_view document, size_t tagStart) {
  OpeningTag tag;
  char quote = '\0';
  for (size_t i = tagStart + 1; i < document.size(); ++i) {
    const char c = document[i];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      tag.end = i + 1;
      tag.selfClosing = document[i - 1] == '/';
      return tag;
    } else if (c == '<') {
      return tag;  // the next markup: this tag never ends
    }
  }
  return tag;
}

bool findAttribute(std::string_view document, size_t tagStart,
                   std::string_view name, AttributeValue& value) {
  const size_t size = document.size();
  auto isQuote = [](char c) { return c == '"' || c == '\''; };
  size_t i = tagStart + 1;
  // Past the element name.
  while (i < size && !isTagSpace(document[i]) && document[i] != '>' &&
         document[i] != '/' && !isQuote(document[i])) {
    ++i;
  }
  while (i < size) {
    const char c = document[i];
    if (c == '>' || c == '<') return false;
    if (isTagSpace(c) || c == '/' || c == '=') {
      ++i;
      continue;
    }
    if (isQuote(c)) {  // a stray quoted run: skipped whole
      const size_t close = document.find(c, i + 1);
      if (close == npos) return false;
      i = close + 1;
      continue;
    }
    const size_t nameStart = i;
    while (i < size && !isTagSpace(document[i]) && document[i] != '=' &&
           document[i] != '>' && document[i] != '/' && document[i] != '<' &&
           !isQuote(document[i])) {
      ++i;
    }
    const std::string_view found = document.substr(nameStart, i - nameStart);
    size_t j = i;
    while (j < size && isTagSpace(document[j])) ++j;
    AttributeValue here;
    if (j < size && document[j] == '=') {
      ++j;
      while (j < size && isTagSpace(document[j])) ++j;
      if (j < size && isQuote(document[j])) {
        const size_t close = document.find(document[j], j + 1);
        if (close == npos) return false;
        here = {j + 1, close, document[j]};
        i = close + 1;
      } else {
        size_t k = j;
        while (
            k < size && !isTagSpace(document[k]) && document[k] != '>' &&
            document[k] != '<' && !isQuote(document[k]) &&
            !(document[k] == '/' && k + 1 < size && document[k + 1] == '>')) {
          ++k;
        }
        here = {j, k, '\0'};
        i = k;
      }
    } else {
      here = {i, i, '\0'};
    }
    if (found == name) {
      value = here;
      return true;
    }
  }
  return false;
}

bool isInside(const TagRecord& child, const TagRecord& parent) {
  const size_t parentContentStart = parent.openPos + parent.openTag.size();
  const size_t childContentStart = child.openPos + child.openTag.size();
  return child.openPos >= parentContentStart &&
         childContentStart <= parent.closePos &&
         child.closePos >= childContentStart &&
         child.closePos + child.closeTag.size() <= parent.closePos;
}

}  // namespace tagsplice
