// The edit itself: walk each path through the document, replace the final
// element's content (or one attribute's value), and write the file back once.
#ifndef TAGSPLICE_EDIT_RUN_H_
#define TAGSPLICE_EDIT_RUN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "outcome.h"
#include "path_syntax.h"

namespace tagsplice {

// Byte range [begin, end) of the document that the replacement text takes
// the place of: the content of the path's final element, or the value of its
// final "@attr" between the quotes.
struct ContentSpan {
  size_t begin = 0;
  size_t end = 0;
};

// Walks `xpath` through `document` and sets `span` to what `replacement`
// would take the place of. Pieces before the first selector are found as
// first occurrences in the whole document, each inside the one before; a
// selector and every piece after it are searched from the start of the
// previous element's content. On failure returns why, with offsets into
// `document` (not yet located) and `span` untouched.
Outcome findEditSpan(std::string_view document, std::string_view xpath,
                     std::string_view replacement, ContentSpan& span);

// findEditSpan without the reason (and with no replacement to check).
std::optional<ContentSpan> findContentSpan(std::string_view document,
                                           std::string_view xpath);

// Loads options.inputFile, makes every edit of `options` (-x/-t first, then
// each -s in order, each on the document the ones before it left) and
// writes the file back once; with --get only reads the value into `value`.
// Fills `report` for -v. On failure the file is as it was.
Outcome runEdit(const Options& options, RunReport& report, std::string& value);

// Runs the edit of `options`; true only when the new content is in place.
bool runEdit(const Options& options);

}  // namespace tagsplice

#endif  // TAGSPLICE_EDIT_RUN_H_
