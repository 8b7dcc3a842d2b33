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

// What `missing` lacks, in one line with no program name ("" for kNone).
std::string missingText(Missing missing);

// The -v line that names an argument the command line ignores.
std::string ignoredArgumentText(std::string_view programName,
                                std::string_view argument);

// The one line a failed run says without -v: the reason line -v gives
// (ending in a newline), or that its output could not be written.
std::string failureLine(const RunReport& report, std::string_view programName,
                        std::string_view file);

}  // namespace tagsplice

#endif  // TAGSPLICE_REPORT_COMMAND_LINE_TEXT_H_
