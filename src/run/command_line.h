// Command line of tagsplice: the option scan, the program name and the usage
// text. Works on byte strings only; it never touches the file system.
#ifndef TAGSPLICE_COMMAND_LINE_H_
#define TAGSPLICE_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "command_line_text.h"
#include "edit_request.h"

namespace tagsplice {

// One edit given by "-s PATH TEXT" (or "--delete PATH", or "--add PATH
// FRAGMENT" and the --insert- forms, with the fragment as the text).
struct EditRequest {
  std::string xpath;
  std::string replacementText;
  bool remove = false;  // --delete: remove what the path selects
  Insert insert = Insert::kNone;
  bool create = false;  // --make: made when the path selects nothing
};

// What one invocation asks for. Each field stays empty until its option is
// found on the command line.
struct Options {
  std::string inputFile;          // value of -i: the file to edit
  std::string replacementText;    // value of -t: the new content
  std::string xpath;              // value of -x: the element path
  bool verbose = false;           // -v, --verbose: say what happened
  bool dryRun = false;            // -n, --dry-run: everything but the save
  bool get = false;               // --get: print the current value
  bool strict = false;            // --strict: read the file as XML markup
  bool all = false;               // --all: every match, not exactly one
  bool create = false;            // --create: make what the path misses
  bool escape = false;            // -e, --escape: texts are values
  bool detailedExitCode = false;  // --detailed-exitcode: 0 same, 2 changed
  bool diff = false;              // --diff: print what changes
  bool count = false;             // --count: print how many the path selects
  bool ignoreMissing = false;     // --ignore-missing: no match, nothing done
  bool json = false;              // --json: --get prints each match as JSON
  bool quiet = false;             // -q, --quiet: a failure says nothing
  // The command line uses more than -i, -x, -t and -v (or reads standard
  // input): a failure says why in one line, even without -v.
  bool extended = false;
  std::vector<std::string> leftovers;  // arguments no option takes
  Missing missing = Missing::kNone;    // what an incomplete run lacks
  // True when a failed run says why (-v, or an extended command line
  // without -q): then the run locates what it reports.
  bool saysWhy() const { return verbose || (extended && !quiet); }
  std::vector<std::string> namespaces;  // each --ns PREFIX=URI, in order
  std::string transformFile;            // --transform: the transform to apply
  double waitSeconds = 10;        // --wait: how long to wait for a lock
  // Called when the lock is held by another and the wait begins (for -v).
  void (*onWait)(const Options& options, double seconds) = nullptr;
  std::vector<EditRequest> moreEdits;  // each -s and --delete, in order
};

// What the command line asks the entry point to do.
// kRefused: the command line holds what is no option of the tool (or a bad
// value); nothing runs and the reason is printed on standard error.
enum class Request { kRun, kUsage, kHelp, kVersion, kRefused };

// Bytes that end a directory part in argv[0]. Windows also accepts '/' and
// the colon after a drive letter.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "\\/:";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

// Returns the final component of `path` (after the last byte of
// `separators`) with its extension (from the component's last dot on) cut
// off. "/usr/bin/tool.exe" gives "tool"; "tool" stays "tool".
std::string programNameFromPath(std::string_view path,
                                std::string_view separators = kPathSeparators);

// Scans `arguments` from index 1 on for an entry equal to `optionName` that
// has an entry after it. On the first such match sets `value` to that next
// entry and returns true; otherwise returns false and leaves `value` alone.
bool findOption(const std::vector<std::string>& arguments,
                std::string_view optionName, std::string& value);

// Fills `programName` from argv[0] (empty when argc is 0) and the fields of
// `options` from -i, -x and -t, the flags and every -s and --delete.
// Returns true when a run is complete: -i with -x and -t, or -i with at
// least one -s or --delete (and then -x and -t both or neither), or -i and
// -x with --get; otherwise `options.missing` says what lacks. A --wait that
// is not a number of seconds fails.
bool parseCommandLine(int argc, const char* const* argv, Options& options,
                      std::string& programName);

// Returns kHelp or kVersion when --help or --version is the one argument;
// kRefused, with `refusal` saying why, when checkArguments() refuses the
// command line or an argument left over starts with '-'; otherwise what
// parseCommandLine decides (kRun or kUsage).
Request parseRequest(int argc, const char* const* argv, Options& options,
                     std::string& programName, std::string& refusal);

// Returns false, with `refusal` saying why, for a command line that must not
// run: an unknown "--" option or "--flag=value" always; once any option
// beyond -i, -x, -t and -v is used, also an unknown option, a leftover
// argument, an option given twice (but -s and --delete), a bad --wait value,
// --get with an edit, an option missing its values or a value that is one of
// the tool's options (unless `attached` is true at it: given "--name=value").
// A command line of the original options -i, -x, -t and -v alone passes.
bool checkArguments(const std::vector<std::string>& arguments,
                    std::string& refusal,
                    const std::vector<bool>& attached = {});

// Returns the text printed on standard output when an option is missing.
std::string usageText(std::string_view programName);

// Returns what --help prints: the usage text, then every option a line
// each, the exit statuses and two examples, in 80 columns.
std::string helpText(std::string_view programName);

// Returns every spelling of every option the command line knows.
std::vector<std::string> optionSpellings();

// Returns "tagsplice VERSION\n".
std::string versionText();

}  // namespace tagsplice

#endif  // TAGSPLICE_COMMAND_LINE_H_
