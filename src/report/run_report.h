// Everything a run reports beside its exit status, and the one place that
// turns it into the text printed under -v.
#ifndef TAGSPLICE_REPORT_RUN_REPORT_H_
#define TAGSPLICE_REPORT_RUN_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "edit_request.h"
#include "outcome.h"
#include "transform.h"

namespace tagsplice {

// Everything a run reports beside its exit status.
struct RunReport {
  Outcome outcome;
  std::vector<std::string> xpaths;  // the path of each edit, in order
  std::vector<EditDone> edits;      // the edits made, in order
  std::vector<WalkNote> notes;
  bool dryRun = false;
  bool wroteFile = false;
  bool changed = false;      // some edit changes a byte
  bool keptAsIs = false;     // --detailed-exitcode: nothing to write
  std::string diff;          // --diff: the unified diff
  bool diffAsked = false;    // --diff was given
  double waitSeconds = 0;    // how long a lock held by another was awaited
  bool valueIsUtf8 = false;  // --get: the value is UTF-8 (not 8-bit bytes)
  bool counted = false;      // --count: `count` holds how many PATH selects
  size_t count = 0;
  // --transform: the transform's file, where in it the run failed (when
  // the failure is a step's, located there), and its warnings and notes.
  std::string transformFile;
  bool transformUnread = false;  // the failure is loading the transform's file
  Position transformAt;
  std::vector<TransformNote> transformNotes;
};

// Returns the lines printed under -v: each starts with "PROGRAM: FILE: ".
std::string describe(const RunReport& report, std::string_view programName,
                     std::string_view file);

// Returns what -v says of a failed run after "PROGRAM: FILE: " (which edit,
// when there are several, and why), with no line end.
std::string failureText(const RunReport& report);

// Returns what -v says of `note` after "PROGRAM: FILE: ", with no line end.
std::string noteText(const WalkNote& note);

// Returns the lines a --transform run prints on standard error: each
// warning, the failure, and (`verbose`) what each step did and the run's end.
std::string describeTransform(const RunReport& report,
                              std::string_view programName,
                              std::string_view file, bool verbose);

// Returns the -v line said when a run starts waiting for another program's
// lock on `file`.
std::string describeWait(std::string_view programName, std::string_view file,
                         double seconds);

}  // namespace tagsplice

#endif  // TAGSPLICE_REPORT_RUN_REPORT_H_
