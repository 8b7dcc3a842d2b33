// The edit itself: split the path, walk its elements through the document,
// and replace the final element's content in the file.
#ifndef TAGSPLICE_EDIT_RUN_H_
#define TAGSPLICE_EDIT_RUN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace tagsplice {

// Byte range [begin, end) of the document that the replacement text takes
// the place of: the content of the path's final element.
struct ContentSpan {
  size_t begin = 0;
  size_t end = 0;
};

// Appends to `pieces` the non-empty pieces of `source` separated by any byte
// of `delimiters`. A double quote toggles quoting (delimiters inside quotes
// are ordinary bytes) and is itself dropped.
void splitQuoted(std::string_view delimiters, std::string_view source,
                 std::vector<std::string>& pieces);

// Walks the '/'-separated `xpath` through `document`: each element's first
// opening and first closing tag must lie inside the previous element's.
// Returns the final element's content span, or nullopt when the path is
// empty, an element is missing or misplaced, or the final opening tag does
// not end in a plain '>' before the closing tag.
std::optional<ContentSpan> findContentSpan(std::string_view document,
                                           std::string_view xpath);

// Loads options.inputFile, replaces the content of the element named by
// options.xpath with options.replacementText and writes the file back.
// Returns true only when the new content is in place; on false the file is
// as it was.
bool runEdit(const Options& options);

}  // namespace tagsplice

#endif  // TAGSPLICE_EDIT_RUN_H_
