// --diff: the unified diff of a file before and after its edits, as
// "diff -u --label FILE --label FILE" prints it.
#ifndef TAGSPLICE_UNIFIED_DIFF_H_
#define TAGSPLICE_UNIFIED_DIFF_H_

#include <string>
#include <string_view>
#include <vector>

#include "splice.h"

namespace tagsplice {

// Returns the diff of `before` and `before` with `splices` made (sorted,
// not overlapping), three lines of context, labelled `label`; empty when
// they are equal. Reads the lines from the first touched to the last, and
// those around them that diff compares, not the new text whole.
std::string unifiedDiff(std::string_view before,
                        const std::vector<Splice>& splices,
                        std::string_view label);

// The same for two whole texts.
std::string unifiedDiff(std::string_view before, std::string_view after,
                        std::string_view label);

}  // namespace tagsplice

#endif  // TAGSPLICE_UNIFIED_DIFF_H_
