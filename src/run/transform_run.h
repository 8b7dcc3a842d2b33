// The run of --transform: the transform file read into steps, the steps
// applied to the document in memory, and the result saved once.
#ifndef TAGSPLICE_TRANSFORM_RUN_H_
#define TAGSPLICE_TRANSFORM_RUN_H_

#include <string>
#include <string_view>

#include "command_line.h"
#include "outcome.h"
#include "run_report.h"

namespace tagsplice {

// Loads options.inputFile, applies options.transformFile to it and writes
// it back once (honouring -n, --diff, --detailed-exitcode, --wait). Fills
// `report`; on failure the file is as it was.
Outcome runTransform(const Options& options, RunReport& report);

// Applies options.transformFile to `document` (UTF-8 or 8-bit, as read
// from standard input) into `edited`, touching no other file. Fills
// `report` as runTransform does.
Outcome transformInMemory(std::string_view document, const Options& options,
                          std::string& edited, RunReport& report);

}  // namespace tagsplice

#endif  // TAGSPLICE_TRANSFORM_RUN_H_
