// Paths that select one element each, as --get --json shows them.
#ifndef TAGSPLICE_MATCH_PATHS_H_
#define TAGSPLICE_MATCH_PATHS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tagsplice {

// For each offset of `opens` (opening tags, in document order), the path
// from the document element down to it with each step's place among its
// same-name siblings: "/business/beers[1]/beer[2]".
std::vector<std::string> elementPaths(std::string_view document,
                                      const std::vector<size_t>& opens);

}  // namespace tagsplice

#endif  // TAGSPLICE_MATCH_PATHS_H_
