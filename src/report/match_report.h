// What --get --json prints of the elements a strict path selects: for each,
// a path that selects it alone, its name, its value and its attributes.
#ifndef TAGSPLICE_MATCH_REPORT_H_
#define TAGSPLICE_MATCH_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tagsplice {

// For each offset of `opens` (opening tags, in document order), the path
// from the document element down to it with each step's place among its
// same-name siblings: "/business/beers[1]/beer[2]".
std::vector<std::string> elementPaths(std::string_view document,
                                      const std::vector<size_t>& opens);

// One selected element, as the report shows it.
struct MatchEntry {
  std::string path;
  std::string name;
  std::string value;  // its content, or the attribute's value
  std::vector<std::pair<std::string, std::string>> attributes;
};

// Returns `entries` as a JSON array (one object a line), in ASCII: every
// other character as \u escapes (a byte that is not UTF-8 as the code point
// of its value).
std::string matchesJson(const std::vector<MatchEntry>& entries);

}  // namespace tagsplice

#endif  // TAGSPLICE_MATCH_REPORT_H_
