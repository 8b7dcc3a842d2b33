// What --get --json prints of the elements a strict path selects: for each,
// a path that selects it alone, its name, its value and its attributes.
#ifndef TAGSPLICE_MATCH_REPORT_H_
#define TAGSPLICE_MATCH_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "edit_request.h"

namespace tagsplice {

// Appends `text` to `out` as a JSON string, quoted, in ASCII: every other
// character as \u escapes (a byte that is not UTF-8 as the code point of its
// value). The one escaper of every JSON the tool prints.
void appendJsonString(std::string_view text, std::string& out);

// Returns `entries` as a JSON array (one object a line), in ASCII: every
// other character as \u escapes (a byte that is not UTF-8 as the code point
// of its value).
std::string matchesJson(const std::vector<MatchEntry>& entries);

}  // namespace tagsplice

#endif  // TAGSPLICE_MATCH_REPORT_H_
