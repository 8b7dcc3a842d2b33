// The English of what is wrong with a command line (an option's value that
// is itself an option, an option without its values, a missing option, an
// argument left over) and the one line a failed run says without -v.
#ifndef TAGSPLICE_REPORT_COMMAND_LINE_TEXT_H_
#define TAGSPLICE_REPORT_COMMAND_LINE_TEXT_H_

#include <string>
#include <string_view>

#include "run_report.h"

namespace tagsplice {

// What a command line that names no complete run lacks.
enum class Missing {
  kNone,
  kInput,           // no -i FILE
  kPathForGet,      // --get without -x PATH
  kText,            // -x PATH without -t TEXT (and no edit)
  kPath,            // -t TEXT without -x PATH (and no edit)
  kPathAndText,     // neither -x nor -t, and no edit
  kTextBesideEdit,  // -x PATH beside -s edits, without -t TEXT
  kPathBesideEdit,  // -t TEXT beside -s edits, without -x PATH
};

// An option's value that is exactly one of the tool's options: `option`
// took `value` as its `role` (e.g. "TEXT"); `attached` is how to mean it
// ("--text=-n"). One line, no program name.
std::string swallowedValueText(std::string_view option, std::string_view role,
                               std::string_view value,
                               std::string_view attached);

// `option` ends the command line without its `values` (e.g. "PATH TEXT").
std::string missingValueText(std::string_view option, std::string_view values);

// "--set=/a" for an option of two values: the second one is missing.
std::string unsplitValueText(std::string_view argument,
                             std::string_view longName,
                             std::string_view values);

// "unknown option X", with `closest` (when not empty) as a suggestion.
std::string unknownOptionText(std::string_view argument,
                              std::string_view closest);

// A "--name=value" form of an option that takes no value.
std::string noValueText(std::string_view option);

// `option` given twice where it may stand once.
std::string givenTwiceText(std::string_view option);

// `option` takes `accepts` (e.g. "seconds from 0 to 86400"), not `value`.
std::string badValueText(std::string_view option, std::string_view accepts,
                         std::string_view value);

// A plain word left over where every value follows its option.
std::string leftoverText(std::string_view argument);

// --transform beside -x, -t, --json, another edit or a read.
std::string transformAloneText();

// --get or --count beside an edit.
std::string readWithEditText();

// What `missing` lacks, in one line with no program name ("" for kNone).
std::string missingText(Missing missing);

// The -v line that names an argument the command line ignores.
std::string ignoredArgumentText(std::string_view programName,
                                std::string_view argument);

// What the process entry itself meets.
enum class EntryProblem {
  kNoInput,        // standard input cannot be read (-i -)
  kDiffUnwritten,  // the file was saved, but --diff could not be printed
  kOutOfMemory,
  kUnexpected,
};

// The line (with "tagsplice: " and a newline) that says `problem`.
std::string entryText(EntryProblem problem);

// The one line a failed run says without -v: the reason line -v gives
// (ending in a newline), or that its output could not be written.
std::string failureLine(const RunReport& report, std::string_view programName,
                        std::string_view file);

}  // namespace tagsplice

#endif  // TAGSPLICE_REPORT_COMMAND_LINE_TEXT_H_
