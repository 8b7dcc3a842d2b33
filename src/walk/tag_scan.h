// The vectorised one-pass search for the tags of a path's names. It knows
// only bytes and names; the rules of the walk live in tag_search and
// edit_run.
#ifndef TAGSPLICE_TAG_SCAN_H_
#define TAGSPLICE_TAG_SCAN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tagsplice {

// Where the first opening and first closing tag of one name stand (npos when
// absent).
struct TagPositions {
  size_t open = std::string_view::npos;
  size_t close = std::string_view::npos;
};

// Returns, for each of `names`, the first "<name>" (or, when there is none,
// the first "<name ") and the first "</name>" in `document`, found in one
// pass however many names there are.
std::vector<TagPositions> findTags(std::string_view document,
                                   const std::vector<std::string>& names);

// Returns the offset of the first `needle` (two bytes or more) in `document`
// from `from` on, or npos: its first two bytes looked for sixteen offsets
// at a time.
size_t findNeedle(std::string_view document, std::string_view needle,
                  size_t from);

}  // namespace tagsplice

#endif  // TAGSPLICE_TAG_SCAN_H_
