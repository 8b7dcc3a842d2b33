// Plain text search for the opening and closing tags of one element. Nothing
// here parses XML: comments, CDATA and attribute values are searched like any
// other text.
#ifndef TAGSPLICE_TAG_SEARCH_H_
#define TAGSPLICE_TAG_SEARCH_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tagsplice {

inline constexpr size_t npos = std::string_view::npos;

// One element of the path and where its tags were found in the document.
struct TagRecord {
  std::string name;        // the path element as the splitter produced it
  size_t openPos = npos;   // offset of the opening tag, npos until found
  size_t closePos = npos;  // offset of the closing tag, npos until found
  std::string openTag;     // "<" + name + ">"
  std::string closeTag;    // "</" + name + ">"
};

// Returns a record for `name` with both positions npos and both tag texts
// built.
TagRecord makeTagRecord(std::string_view name);

// Returns the offset of the first "<name>" (closing false) or "</name>"
// (closing true) in `document`. An opening tag not found in that form is
// looked for once more as "<name " (a tag with attributes). npos if absent.
size_t findTag(std::string_view document, std::string_view name, bool closing);

// What the quote-aware scan of one opening tag found. Quoted runs (either
// quote) are skipped whole, so a '>' inside an attribute value does not end
// the tag; an unquoted '<' means the tag never ends (so no scan runs past
// the next markup, and no search rescans what an earlier one covered).
struct OpeningTag {
  size_t end = npos;         // offset just past the tag's '>'; npos: no end
  bool selfClosing = false;  // the tag ends in "/>"
};

// Scans the opening tag that starts at `tagStart` (where document holds '<').
OpeningTag scanOpeningTag(std::string_view document, size_t tagStart);

// Where one attribute's value stands in an opening tag.
struct AttributeValue {
  size_t begin = npos;  // first byte of the value (after its quote)
  size_t end = npos;    // offset of the closing quote (or of the end, unquoted)
  char quote = '\0';    // the quote that delimits it; '\0' when unquoted
};

// Looks for attribute `name` in the opening tag starting at `tagStart`, by
// the same quote-aware scan. Returns true with `value` set when the tag
// names it (an attribute given without '=' has an empty, unquoted value).
bool findAttribute(std::string_view document, size_t tagStart,
                   std::string_view name, AttributeValue& value);

// Whether `c` separates an element name from its attributes.
inline bool isTagSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Returns whether both found tags of `child` lie inside `parent`'s content:
// from the end of the parent's opening tag to the start of its closing tag,
// either end included. Both records must have their positions found.
bool isInside(const TagRecord& child, const TagRecord& parent);

}  // namespace tagsplice

#endif  // TAGSPLICE_TAG_SEARCH_H_
