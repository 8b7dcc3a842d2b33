// Plain text search for the opening and closing tags of one element. Nothing
// here parses XML: comments, CDATA and attribute values are searched like any
// other text.
#ifndef TAGSPLICE_TAG_SEARCH_H_
#define TAGSPLICE_TAG_SEARCH_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// Where the first opening and first closing tag of one name stand.
struct TagPositions {
  size_t open = npos;
  size_t close = npos;
};

// Returns, for each of `names`, what findTag(document, name, false) and
// findTag(document, name, true) return, found in one pass over `document`
// however many names there are.
std::vector<TagPositions> findTags(std::string_view document,
                                   const std::vector<std::string>& names);

// Returns whether both found tags of `child` lie inside `parent`'s content:
// from the end of the parent's opening tag to the start of its closing tag,
// either end included. Both records must have their positions found.
bool isInside(const TagRecord& child, const TagRecord& parent);

}  // namespace tagsplice

#endif  // TAGSPLICE_TAG_SEARCH_H_
