// Everything a run reports beside its exit status, and the one place that
// turns it into the text printed under -v.
#ifndef TAGSPLICE_REPORT_RUN_REPORT_H_
#define TAGSPLICE_REPORT_RUN_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"

namespace tagsplice {

// What one edit did (or, under -n, would do), for the report.
struct EditDone {
  enum class Kind {
    kReplace,
    kDelete,
    kCreate,
    kNothingToDelete,
    kNothingSelected,  // --ignore-missing: the path selects nothing
    kInsert,           // --add, --insert-before, --insert-after
    kAlreadyThere,     // what those would put in stands there already
  };
  Kind kind = Kind::kReplace;
  std::string xpath;
  bool attribute = false;  // the path ended in "@attr"
  Position from, to;       // the replaced range before the edit
  // A create: the lines its new text takes, counted from `from`'s.
  size_t linesBefore = 0;
  size_t linesTo = 0;
};

// Something the plain walk did that the user may not expect.
struct WalkNote {
  enum class Kind { kInComment, kNotDirectChild };
  Kind kind = Kind::kInComment;
  std::string name;    // the element edited
  std::string parent;  // kNotDirectChild: the element before it in the path
  Position at;         // its opening tag
  Position comment;    // kInComment: where the comment starts
};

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
  double waitSeconds = 0;    // how long a lock held by another was awaited
  bool valueIsUtf8 = false;  // --get: the value is UTF-8 (not 8-bit bytes)
};

// Returns the lines printed under -v: each starts with "PROGRAM: FILE: ".
std::string describe(const RunReport& report, std::string_view programName,
                     std::string_view file);

// Returns the -v line said when a run starts waiting for another program's
// lock on `file`.
std::string describeWait(std::string_view programName, std::string_view file,
                         double seconds);

}  // namespace tagsplice

#endif  // TAGSPLICE_REPORT_RUN_REPORT_H_
