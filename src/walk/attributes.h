// The reading of an opening tag's attributes by XML's rules, in one place:
// the markup lexer checks a tag with it as it reads the document, and every
// reader of a well-formed tag's attributes (the strict walk, the namespaces,
// the edits, --get --json) finds them with it. The plain walk reads a tag by
// its own, more forgiving rules (tag_search.h's findAttribute); both share
// the tag's end as the quote-aware scan finds it (findTagEnd).
#ifndef TAGSPLICE_WALK_ATTRIBUTES_H_
#define TAGSPLICE_WALK_ATTRIBUTES_H_

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "xml_chars.h"

#if defined(__GNUC__) || defined(__clang__)
#define TAGSPLICE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TAGSPLICE_ALWAYS_INLINE inline
#endif

namespace tagsplice {

// Where one attribute's value stands in an opening tag.
struct AttributeValue {
  size_t begin = std::string_view::npos;  // first byte (after its quote)
  size_t end = std::string_view::npos;    // its closing quote (or its end,
                                          // unquoted)
  char quote = '\0';  // the quote that delimits it; '\0' when unquoted
};

// What the quote-aware scan of one opening tag found. Quoted runs (either
// quote) are skipped whole, so a '>' inside an attribute value does not end
// the tag; an unquoted '<' means the tag never ends (so no scan runs past
// the next markup, and no search rescans what an earlier one covered).
struct OpeningTag {
  size_t end = std::string_view::npos;  // just past the tag's '>'; npos: none
  bool selfClosing = false;             // the tag ends in "/>"
};

// Scans the opening tag whose '<' stands before `from` for its end, quoted
// runs from `from` on skipped whole.
OpeningTag findTagEnd(std::string_view text, size_t from);

// One attribute as XML writes it in an opening tag: a name, '=' and a value
// between quotes. Offsets are into the text read.
struct TagAttribute {
  size_t blanks = 0;  // where the blanks before its name begin
  size_t nameBegin = 0;
  size_t nameEnd = 0;
  size_t valueBegin = 0;  // just past its opening quote
  size_t valueEnd = 0;    // its closing quote
  char quote = '"';
  bool prefixed = false;  // its name holds a ':'
};

// What one step of the reading met.
enum class AttributeStep {
  kAttribute,     // an attribute: the reading goes on past its closing quote
  kTagEnd,        // the tag's "/>" or '>' stands at `at`
  kNoName,        // a byte that starts no name stands where one must (`at`)
  kNotApart,      // the name read follows what stands before with no blank
  kNoValue,       // no '=' follows the name read
  kNotQuoted,     // the value of the name read has no quote (at `at`)
  kUnterminated,  // the text ends, or a '<' comes, before the tag does
  kRefused,       // the scan of the value refused it (and said why)
};

// Reads the next attribute of an opening tag from `at` (just past the
// element's name or the attribute before) into `attribute`, and moves `at`
// past it. `scanValue(valueBegin, quote)` returns the offset of the value's
// closing quote, `size` when the text ends first, or npos when it refuses
// the value. kNoName, kNotApart, kNoValue and kNotQuoted leave the name (as
// far as read) in `attribute`.
template <typename ScanValue>
TAGSPLICE_ALWAYS_INLINE AttributeStep readAttribute(const char* data,
                                                    size_t size, size_t& at,
                                                    TagAttribute& attribute,
                                                    ScanValue&& scanValue) {
  size_t i = at;
  attribute.blanks = i;
  while (i < size && isXmlBlank(data[i])) ++i;
  at = i;
  if (i >= size) return AttributeStep::kUnterminated;
  const char c = data[i];
  if (c == '>' || (c == '/' && i + 1 < size && data[i + 1] == '>')) {
    return AttributeStep::kTagEnd;
  }
  if (c == '<') return AttributeStep::kUnterminated;
  attribute.nameBegin = i;
  bool prefixed = false;
  if (kXmlBytes.nameStart[byteOf(c)]) {
    unsigned char n;
    while (i < size && kXmlBytes.nameChar[n = byteOf(data[i])]) {
      prefixed |= n == ':';
      ++i;
    }
  }
  attribute.nameEnd = i;
  attribute.prefixed = prefixed;
  if (i == attribute.nameBegin) return AttributeStep::kNoName;
  if (attribute.blanks == attribute.nameBegin) return AttributeStep::kNotApart;
  while (i < size && isXmlBlank(data[i])) ++i;
  if (i >= size || data[i] != '=') {
    at = i;
    return AttributeStep::kNoValue;
  }
  ++i;
  while (i < size && isXmlBlank(data[i])) ++i;
  at = i;
  if (i >= size || !isQuote(data[i])) return AttributeStep::kNotQuoted;
  attribute.quote = data[i];
  attribute.valueBegin = i + 1;
  const size_t close = scanValue(i + 1, data[i]);
  if (close == std::string_view::npos) return AttributeStep::kRefused;
  if (close >= size) {
    at = size;
    return AttributeStep::kUnterminated;
  }
  attribute.valueEnd = close;
  at = close + 1;
  return AttributeStep::kAttribute;
}

// Calls `visit(attribute)` for each attribute of the well-formed opening tag
// at `tagStart` in `text`, in order, until it returns false.
template <typename Visit>
TAGSPLICE_ALWAYS_INLINE void forEachAttribute(std::string_view text,
                                              size_t tagStart, Visit&& visit) {
  const char* const data = text.data();
  const size_t size = text.size();
  size_t at = tagStart + 1;
  while (at < size && kXmlBytes.nameChar[byteOf(data[at])]) ++at;
  auto closingQuote = [&](size_t from, char quote) {
    const void* close = std::memchr(data + from, quote, size - from);
    return close == nullptr
               ? size
               : static_cast<size_t>(static_cast<const char*>(close) - data);
  };
  TagAttribute attribute;
  while (readAttribute(data, size, at, attribute, closingQuote) ==
         AttributeStep::kAttribute) {
    if (!visit(static_cast<const TagAttribute&>(attribute))) return;
  }
}

// Looks for attribute `name` (as written) in the well-formed opening tag at
// `tagStart`: true with `value` set (between its quotes) when it is there.
bool findStrictAttribute(std::string_view text, size_t tagStart,
                         std::string_view name, AttributeValue& value);

// The attributes of the well-formed opening tag at `tagStart`, in order:
// each name and its value as written (between its quotes).
std::vector<std::pair<std::string_view, std::string_view>> attributesOf(
    std::string_view text, size_t tagStart);

}  // namespace tagsplice

#endif  // TAGSPLICE_WALK_ATTRIBUTES_H_
