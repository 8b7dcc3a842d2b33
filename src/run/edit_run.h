// The edit itself: walk each path through the document, replace the final
// element's content (or one attribute's value), and write the file back once.
#ifndef TAGSPLICE_EDIT_RUN_H_
#define TAGSPLICE_EDIT_RUN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "outcome.h"
#include "run_report.h"

namespace tagsplice {

// Loads options.inputFile, makes every edit of `options` (-x/-t first, then
// each -s in order, each on the document the ones before it left) and
// writes the file back once; with --get only reads the value into `value`.
// Fills `report` for -v. On failure the file is as it was.
Outcome runEdit(const Options& options, RunReport& report, std::string& value);

// Makes the edits of `options` (-x/-t, then each -s and --delete in order)
// on `document`, taking paths and texts as bytes of its encoding, and sets
// `edited` to the result (or `value` for --get). Touches no file; fills
// `report` as runEdit does.
Outcome editDocument(std::string_view document, const Options& options,
                     std::string& edited, std::string& value,
                     RunReport& report);

// The run of "-i -": makes the edits of `options` on `document` (standard
// input, UTF-8 or 8-bit) as editDocument does, with positions located for
// -v. Fails (kUnsupportedInput) for a UTF-16 document.
Outcome editStandardInput(std::string_view document, const Options& options,
                          std::string& edited, std::string& value,
                          RunReport& report);

}  // namespace tagsplice

#endif  // TAGSPLICE_EDIT_RUN_H_
