/*
 * Builds the messages for a faulty command line or a failed run, and prints nothing itself. Each
 * function copies its arguments into a new string, so the result outlives the views passed in. The
 * texts from entryText(), ignoredArgumentText() and failureLine() end in a newline; the others are
 * bare text without program name or newline, which the caller must allow for.
 */
#include "command_line_text.h"

namespace tagsplice {

std::string swallowedValueText(std::string_view option, std::string_view role,
                               std::string_view value,
                               std::string_view attached) {
  // With "--text", "TEXT", "-n" and "--text=-n" this reads: --text took the option -n as its TEXT
  // (a value left empty?); to mean it, write --text=-n.
  return std::string(option) + " took the option " + std::string(value) +
         " as its " + std::string(role) +
         " (a value left empty?); to mean it, write " + std::string(attached);
}

std::string missingValueText(std::string_view option, std::string_view values) {
  return "option " + std::string(option) + " is missing its " +
         std::string(values);
}

std::string unsplitValueText(std::string_view argument,
                             std::string_view longName,
                             std::string_view values) {
  // "PATH TEXT" becomes "PATH=TEXT", so for "--set=/a" the advice is: --set=/a is missing its
  // TEXT: write --set=PATH=TEXT or --set PATH TEXT. Only the first space is replaced.
  std::string form(values);
  const size_t space = form.find(' ');
  if (space != std::string::npos) form[space] = '=';
  // Without a space in `values`, npos + 1 wraps to 0 and the whole of `values` is named as
  // missing.
  return std::string(argument) + " is missing its " +
         std::string(values.substr(space + 1)) + ": write " +
         std::string(longName) + "=" + form + " or " + std::string(longName) +
         " " + std::string(values);
}

std::string unknownOptionText(std::string_view argument,
                              std::string_view closest) {
  std::string text = "unknown option " + std::string(argument);
  if (!closest.empty()) text += " (did you mean " + std::string(closest) + "?)";
  return text;
}

std::string noValueText(std::string_view option) {
  return "option " + std::string(option) + " takes no value";
}

std::string givenTwiceText(std::string_view option) {
  return "option " + std::string(option) + " is given twice";
}

std::string badValueText(std::string_view option, std::string_view accepts,
                         std::string_view value) {
  return std::string(option) + " takes " + std::string(accepts) + ", not " +
         std::string(value);
}

std::string leftoverText(std::string_view argument) {
  return "unexpected argument " + std::string(argument) +
         " (every option's value follows the option)";
}

std::string transformAloneText() {
  return "--transform makes the edits its file says; it goes with no -x, -t, "
         "other edit or read";
}

std::string readWithEditText() {
  return "--get and --count read the file; they go with no edit (-s, "
         "--delete...)";
}

std::string entryText(EntryProblem problem) {
  switch (problem) {
    case EntryProblem::kNoInput:
      return "tagsplice: standard input cannot be read\n";
    case EntryProblem::kDiffUnwritten:
      return "tagsplice: the file was saved, but its diff could not be "
             "written\n";
    case EntryProblem::kOutOfMemory:
      return "tagsplice: out of memory; the file is unchanged\n";
    case EntryProblem::kUnexpected:
      // Shares the return below the switch, which also answers a value outside the enumerators.
      break;
  }
  return "tagsplice: an unexpected error; the file is unchanged\n";
}

std::string missingText(Missing missing) {
  switch (missing) {
    case Missing::kNone:
      return std::string();
    case Missing::kInput:
      return "-i FILE is missing (the file to edit, or - for standard input)";
    case Missing::kPathForGet:
      return "-x PATH is missing (what --get reads)";
    case Missing::kText:
      return "-t TEXT is missing (or give --get)";
    case Missing::kPath:
      return "-x PATH is missing (where -t TEXT goes)";
    case Missing::kPathAndText:
      return "-x PATH and -t TEXT are missing (or give -s PATH TEXT)";
    case Missing::kTextBesideEdit:
      return "-t TEXT is missing (-x PATH goes with it)";
    case Missing::kPathBesideEdit:
      return "-x PATH is missing (-t TEXT goes with it)";
  }
  return std::string();
}

std::string ignoredArgumentText(std::string_view programName,
                                std::string_view argument) {
  return std::string(programName) + ": ignored argument " +
         std::string(argument) + " (no option takes it)\n";
}

std::string failureLine(const RunReport& report, std::string_view programName,
                        std::string_view file) {
  // A run whose outcome is ok can only be here because its output failed, so the caller must not
  // ask for a line after a full success.
  if (report.outcome.ok()) {
    return std::string(programName) + ": " + std::string(file) +
           ": the output could not be written\n";
  }
  // Keeps the first line of the -v text with its newline. describe() has to end that line with
  // one: if none is found, npos + 1 is 0 and the result is empty.
  const std::string text = describe(report, programName, file);
  return text.substr(0, text.find('\n') + 1);
}

}  // namespace tagsplice
