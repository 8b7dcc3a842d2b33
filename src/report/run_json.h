// What --json prints of a run: one JSON object with the file, whether it
// changed and was written, each edit with its place and values, --count,
// --diff, and on failure the reason by a stable name and in the words of -v.
#ifndef TAGSPLICE_REPORT_RUN_JSON_H_
#define TAGSPLICE_REPORT_RUN_JSON_H_

#include <string>
#include <string_view>

#include "outcome.h"
#include "run_report.h"

namespace tagsplice {

// Returns `report` of a run on `file` (of a --transform run, with its
// transform file) as one JSON object on one line, in ASCII, ending in a line
// end; `document`, when not null, is the edited
// document a run on standard input gives back.
std::string runJson(const RunReport& report, std::string_view file,
                    const std::string* document = nullptr);

// Returns the stable snake_case name --json gives `reason` ("ok" for kOk).
const char* reasonName(Reason reason);

// Returns the stable snake_case name --json gives a failed file `step`.
const char* fileStepName(FileStep step);

}  // namespace tagsplice

#endif  // TAGSPLICE_REPORT_RUN_JSON_H_
