// Command lines a newcomer gets wrong: an option's value left empty (so the
// next option becomes the value), an option without its values, a one-dash
// typo of a flag, --all without --strict, and a failure that says nothing.
// Runs the built executable on a small file each time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_io.h"
#include "test_support.h"

namespace tagsplice {
namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::runTool;
using testing_support::runToolWithInput;
using testing_support::ScratchDir;
using testing_support::ToolResult;
using testing_support::writeBytes;

// Two v elements make /c/v ambiguous: a strict run refuses it, naming 2:3 and 3:3 (line and
// column), a plain run edits the first, and --all edits both. No u exists, so /c/u is the path
// that finds nothing. Line ends are LF only, which editedAs relies on.
const char kDocument[] = "<c>\n  <v>1</v>\n  <v>2</v>\n  <w a=\"x\"/>\n</c>\n";

// One row of the parameterized test. Refusals leave out the last member, and aggregate
// initialization then makes it an empty string.
struct TrapCase {
  // Points at a string literal, so copies of a case stay valid after the vector that built them is
  // gone.
  const char* label;
  std::vector<std::string> arguments;  // after "-i FILE"
  int exitCode;
  // An empty string demands that standard error is empty too; it does not switch the check off.
  std::string err;    // exactly; "FILE" stands for the file's path
  // Written with LF; editedAs adds the CRs where the platform calls for them. Since empty means
  // unchanged, a case cannot expect an emptied file.
  std::string after;  // the file afterwards; "" for unchanged
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TrapCase. The suites are instantiated without a name generator, so tests are numbered and this
// output is what shows the label of a failing case.
void PrintTo(const TrapCase& c, std::ostream* os) {
  *os << c.label << ":";
  for (const std::string& argument : c.arguments) *os << " " << argument;
}

// Takes the text by value and edits that copy, so the case itself keeps its placeholder. Text
// without FILE comes back as it was.
std::string withFile(std::string text, const std::string& file) {
  // The search goes on behind the inserted path, not at its start. A path that itself contains
  // FILE would otherwise be expanded again and again without end.
  for (size_t at = text.find("FILE"); at != std::string::npos;
       at = text.find("FILE", at + file.size())) {
    text.replace(at, 4, file);
  }
  return text;
}

// What the file holds after a run that edits it: on Windows the plain walk
// (no --strict, nor an option that implies it) writes text with CR LF line
// ends.
std::string editedAs(const std::string& after,
                     const std::vector<std::string>& arguments) {
  // Where the platform writes LF, the expected text already is what the file holds, whatever the
  // options.
  if (!kCrLfLineEnds) return after;
  for (const std::string& argument : arguments) {
    // An option that implies strict rules must be listed here, or its successful cases expect CR
    // LF on Windows. Options such as -s, -n and -v are absent because they leave the plain walk in
    // place.
    for (const char* strict : {"--strict", "--create", "--all", "--make",
                               "--delete", "--add", "--insert", "--ns",
                               "--count", "--json", "--ignore-missing"}) {
      // Compares only the start of the argument, so attached forms count too: --make=/c/u=1 is
      // matched by --make. Values are scanned like options, so a value that begins with one of
      // these words would also count.
      if (argument.rfind(strict, 0) == 0) return after;
    }
  }
  std::string crLf;
  // Each LF gets a CR in front, so "<c>\n" becomes "<c>\r\n". A CR already there would be doubled;
  // the expected texts hold none.
  for (char c : after) {
    if (c == '\n') crLf += '\r';
    crLf += c;
  }
  return crLf;
}

// Carries only the parameter. The TEST cases further down share the name but not this class, and
// the instantiated suites get a prefix, as in Swallowed/TrapTest.
class TrapTest : public testing::TestWithParam<TrapCase> {};

// One body serves refusals and successful edits alike: it runs the tool on a fresh file, then
// checks exit code, message, file bytes and directory. An exit code of 0 is expected together with
// a changed file, so only the refusals check that nothing was touched.
TEST_P(TrapTest, RefusesOrSaysWhyAndTouchesNothing) {
  const TrapCase& c = GetParam();
  ScratchDir dir;
  const fs::path file = dir / "c.xml";
  writeBytes(file, kDocument);
  // The file goes first so that the case's own arguments end the command line. The cases with a
  // missing value depend on that: with -i FILE behind them, --delete would find something to take.
  std::vector<std::string> arguments = {"-i", file.string()};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const ToolResult result = runTool(arguments);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(testing_support::linesOf(result.err),
            withFile(c.err, file.string()));
  // An untouched file is compared with kDocument as it stands, LF on Windows too, because a
  // refused run must not even rewrite line ends. Only a changed file goes through editedAs.
  EXPECT_EQ(readBytes(file),
            c.after.empty() ? kDocument : editedAs(c.after, c.arguments));
  // The directory must hold the document and nothing else, so a temporary or extra file left
  // behind fails the case, after a refusal as well as after an edit.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"c.xml"});
}

// A value left empty: the next option takes its place and is refused, with
// the form that means it.
std::vector<TrapCase> swallowedCases() {
  std::vector<TrapCase> cases;
  // Plain flags in short and long spelling stand beside options that take values themselves, such
  // as -x and -t. Each of the 24 is tried as the text of -t and of -s, which with the six cases
  // added below makes 54.
  const char* const flags[] = {"-n",
                               "--dry-run",
                               "--diff",
                               "--strict",
                               "-v",
                               "--verbose",
                               "--all",
                               "-e",
                               "--escape",
                               "--create",
                               "--detailed-exitcode",
                               "--ignore-missing",
                               "-q",
                               "--quiet",
                               "--get",
                               "--count",
                               "--json",
                               "--help",
                               "-h",
                               "--version",
                               "-i",
                               "-x",
                               "-t",
                               "-s"};
  for (const char* flag : flags) {
    // --strict is needed here: the bare form accepts such a text, as bare_text_is_n shows. The
    // message names the option as typed, -t, but suggests the long attached form, so for -q it
    // ends in --text=-q.
    cases.push_back({"text_is",
                     {"--strict", "-x", "/c/v", "-t", flag},
                     1,
                     "tagsplice: -t took the option " + std::string(flag) +
                         " as its TEXT (a value left empty?); to mean it, "
                         "write --text=" +
                         flag + "\n"});
    // No --strict is needed, since -s alone brings the refusal. The suggestion repeats the path
    // already given: for -n it ends in --set=/c/v=-n. With --help as the text the run still exits
    // with 1 instead of printing help.
    cases.push_back({"set_text_is",
                     {"-s", "/c/v", flag},
                     1,
                     "tagsplice: -s took the option " + std::string(flag) +
                         " as its TEXT (a value left empty?); to mean it, "
                         "write --set=/c/v=" +
                         flag + "\n"});
  }
  // Here -t takes -n, and --diff remains as a real option. That is what separates this from
  // bare_text_is_n, where the same -t -n without a further option is a valid edit.
  cases.push_back({"forgotten_quote",
                   {"-x", "/c/v", "-t", "-n", "--diff"},
                   1,
                   "tagsplice: -t took the option -n as its TEXT (a value "
                   "left empty?); to mean it, write --text=-n\n"});
  cases.push_back({"make_text",
                   {"--make", "/c/u", "-n"},
                   1,
                   "tagsplice: --make took the option -n as its TEXT (a value "
                   "left empty?); to mean it, write --make=/c/u=-n\n"});
  cases.push_back({"add_xml",
                   {"--add", "/c", "--diff"},
                   1,
                   "tagsplice: --add took the option --diff as its XML (a "
                   "value left empty?); to mean it, write --add=/c=--diff\n"});
  // The swallowed option stands in the middle: -x takes -n, and -t 1 still parses as a complete
  // pair. The message must name the PATH, not complain about the text.
  cases.push_back({"path_is",
                   {"--strict", "-x", "-n", "-t", "1"},
                   1,
                   "tagsplice: -x took the option -n as its PATH (a value "
                   "left empty?); to mean it, write --xpath=-n\n"});
  // The value is reported as a swallowed option, not as a bad number of seconds.
  cases.push_back({"wait_is",
                   {"-x", "/c/v", "-t", "1", "--wait", "-n"},
                   1,
                   "tagsplice: --wait took the option -n as its SECONDS (a "
                   "value left empty?); to mean it, write --wait=-n\n"});
  // With --strict taken as the value, what is left is a complete bare edit. --ns itself must
  // therefore be enough to have the line refused.
  cases.push_back({"ns_is",
                   {"--ns", "--strict", "-x", "/c/v", "-t", "1"},
                   1,
                   "tagsplice: --ns took the option --strict as its "
                   "PREFIX=URI (a value left empty?); to mean it, write "
                   "--ns=--strict\n"});
  return cases;
}

// ValuesIn copies the cases, so the temporary vector may go away once the suite is registered.
INSTANTIATE_TEST_SUITE_P(Swallowed, TrapTest,
                         testing::ValuesIn(swallowedCases()));

// Many cases work in contrast. The trailing ones put a broken option behind a complete -x /c/v -t
// 9, which must then not be carried out. The three no_match cases differ only in -q and -n: one
// line, silence, silence, each with exit code 1. all_alone changes both v elements, while
// all_alone_is_strict shows that [2] is honoured and changes the second alone. In
// set_attached_predicate the = inside the brackets does not end the path; the text starts after
// @a= and keeps its own =, giving y=-n.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrapTest,
    testing::Values(
        // An option without its values, at the end of the command line.
        TrapCase{"trailing_delete",
                 {"-x", "/c/v", "-t", "9", "--delete"},
                 1,
                 "tagsplice: option --delete is missing its PATH\n"},
        TrapCase{"trailing_add",
                 {"-x", "/c/v", "-t", "9", "--add", "/c"},
                 1,
                 "tagsplice: option --add is missing its XML\n"},
        TrapCase{"trailing_add_alone",
                 {"-x", "/c/v", "-t", "9", "--add"},
                 1,
                 "tagsplice: option --add is missing its PATH XML\n"},
        TrapCase{"trailing_wait",
                 {"-x", "/c/v", "-t", "9", "--wait"},
                 1,
                 "tagsplice: option --wait is missing its SECONDS\n"},
        TrapCase{"trailing_ns",
                 {"-x", "/c/v", "-t", "9", "--ns"},
                 1,
                 "tagsplice: option --ns is missing its PREFIX=URI\n"},
        TrapCase{"trailing_set",
                 {"-x", "/c/v", "-t", "9", "-s", "/c/w"},
                 1,
                 "tagsplice: option -s is missing its TEXT\n"},
        TrapCase{"trailing_text",
                 {"--strict", "-x", "/c/v", "-t"},
                 1,
                 "tagsplice: option -t is missing its TEXT\n"},
        TrapCase{"set_without_its_text",
                 {"-s", "/c/v", "1", "--set=/c/w"},
                 1,
                 "tagsplice: --set=/c/w is missing its TEXT: write "
                 "--set=PATH=TEXT or --set PATH TEXT\n"},
        // The bare form: a dash argument that is no option and no value.
        TrapCase{"one_dash_dry_run",
                 {"-x", "/c/v", "-t", "E", "-dry-run"},
                 1,
                 "tagsplice: unknown option -dry-run (did you mean "
                 "--dry-run?)\n"},
        TrapCase{"one_dash_strict",
                 {"-x", "/c/v", "-t", "E", "-strict"},
                 1,
                 "tagsplice: unknown option -strict (did you mean "
                 "--strict?)\n"},
        TrapCase{"capital_n",
                 {"-x", "/c/v", "-t", "E", "-N"},
                 1,
                 "tagsplice: unknown option -N\n"},
        TrapCase{"double_dash",
                 {"--", "-x", "/c/v", "-t", "E"},
                 1,
                 "tagsplice: unknown option --\n"},
        TrapCase{"one_dash_verbose",
                 {"-verbose", "-x", "/c/v", "-t", "E"},
                 1,
                 "tagsplice: unknown option -verbose (did you mean "
                 "--verbose?)\n"},
        // The bare form keeps its values and its plain leftovers.
        TrapCase{"bare_text_is_v",
                 {"-x", "/c/v", "-t", "-v"},
                 0,
                 "",
                 "<c>\n  <v>-v</v>\n  <v>2</v>\n  <w a=\"x\"/>\n</c>\n"},
        TrapCase{"bare_text_is_n",
                 {"-x", "/c/v", "-t", "-n"},
                 0,
                 "",
                 "<c>\n  <v>-n</v>\n  <v>2</v>\n  <w a=\"x\"/>\n</c>\n"},
        TrapCase{"bare_leftover",
                 {"-x", "/c/v", "-t", "E", "extra", "-"},
                 0,
                 "",
                 "<c>\n  <v>E</v>\n  <v>2</v>\n  <w a=\"x\"/>\n</c>\n"},
        TrapCase{"bare_leftover_named_under_v",
                 {"-x", "/c/v", "-t", "E", "extra", "-v"},
                 0,
                 "tagsplice: ignored argument extra (no option takes it)\n"
                 "tagsplice: FILE: replaced the content of /c/v, line 2\n",
                 "<c>\n  <v>E</v>\n  <v>2</v>\n  <w a=\"x\"/>\n</c>\n"},
        // The attached forms mean what looks like an option.
        TrapCase{"text_attached",
                 {"--strict", "-x", "/c/v", "--text=-n"},
                 1,
                 "tagsplice: FILE: the path matches 2 elements (the first two "
                 "at 2:3 and 3:3); add a condition or [1], or give --all\n"},
        TrapCase{"set_attached",
                 {"--set=/c/v[2]=--diff", "--strict"},
                 0,
                 "",
                 "<c>\n  <v>1</v>\n  <v>--diff</v>\n  <w a=\"x\"/>\n</c>\n"},
        TrapCase{"set_attached_predicate",
                 {"--set=/c/w[@a='x']/@a=y=-n", "--strict"},
                 0,
                 "",
                 "<c>\n  <v>1</v>\n  <v>2</v>\n  <w a=\"y=-n\"/>\n</c>\n"},
        // --all alone reads the file under strict rules.
        TrapCase{"all_alone",
                 {"--all", "-x", "/c/v", "-t", "9"},
                 0,
                 "",
                 "<c>\n  <v>9</v>\n  <v>9</v>\n  <w a=\"x\"/>\n</c>\n"},
        TrapCase{"all_alone_is_strict",
                 {"--all", "-x", "/c/v[2]", "-t", "9"},
                 0,
                 "",
                 "<c>\n  <v>1</v>\n  <v>9</v>\n  <w a=\"x\"/>\n</c>\n"},
        // A failure of an extended command line says why in one line.
        TrapCase{"no_match_one_line",
                 {"-n", "-x", "/c/u", "-t", "9"},
                 1,
                 "tagsplice: FILE: element u not found: no <u> nor <u ...>\n"},
        TrapCase{
            "no_match_quiet", {"-q", "-n", "-x", "/c/u", "-t", "9"}, 1, ""},
        TrapCase{"no_match_bare_is_silent", {"-x", "/c/u", "-t", "9"}, 1, ""},
        TrapCase{"missing_text",
                 {"--strict", "-x", "/c/v"},
                 1,
                 "tagsplice: -t TEXT is missing (or give --get)\n"},
        TrapCase{"missing_path",
                 {"--strict", "-t", "1"},
                 1,
                 "tagsplice: -x PATH is missing (where -t TEXT goes)\n"},
        TrapCase{"missing_path_for_get",
                 {"--get"},
                 1,
                 "tagsplice: -x PATH is missing (what --get reads)\n"},
        TrapCase{"missing_both",
                 {"--strict"},
                 1,
                 "tagsplice: -x PATH and -t TEXT are missing (or give -s "
                 "PATH TEXT)\n"},
        TrapCase{"missing_text_beside_edit",
                 {"-x", "/c/v", "-s", "/c/w", "1"},
                 1,
                 "tagsplice: -t TEXT is missing (-x PATH goes with it)\n"}));

// Three runs on the same absent path differ only in their options: -n explains the failure, -q
// with -n silences it, and the bare form is silent by itself. The exit code is 1 throughout, so a
// script can rely on it without reading the message.
TEST(TrapTest, MissingFileSaysWhyOnceExtended) {
  ScratchDir dir;
  const std::string file = (dir / "none.xml").string();
  ToolResult result = runTool({"-n", "-i", file, "-x", "/c/v", "-t", "1"});
  EXPECT_EQ(result.exitCode, 1);
  // Only the start of the message is fixed; the reason after the path is left open.
  EXPECT_EQ(result.err.rfind("tagsplice: " + file + ": ", 0), 0u) << result.err;
  // The first LF must be the last character, so the message is exactly one line. For empty output
  // both sides would be npos and compare equal, so it is the check above that demands a message.
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  result = runTool({"-q", "-n", "-i", file, "-x", "/c/v", "-t", "1"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "");
  result = runTool({"-i", file, "-x", "/c/v", "-t", "1"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "");
  // The last run is a real edit without -n, so this also shows that a failed edit does not create
  // its file.
  EXPECT_FALSE(fs::exists(file));
}

// Standard input without -t: what is missing is said on standard error and
// nothing lands on standard output, where the document is expected.
TEST(TrapTest, StandardInputWithoutTextSaysWhatIsMissing) {
  // The command line is incomplete, so the run must fail although a usable document is waiting on
  // standard input.
  ToolResult result = runToolWithInput({"-i", "-", "-x", "/c/v"}, kDocument);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(testing_support::linesOf(result.err),
            "tagsplice: -t TEXT is missing (or give --get)\n");
  // Now the command line is complete and the failure comes from the document. The same -x and -t
  // on a named file fail silently, as in no_match_bare_is_silent, but with -i - the reason is
  // given.
  result = runToolWithInput({"-i", "-", "-x", "/c/u", "-t", "1"}, kDocument);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  // The message names the input as it was given, so a lone dash stands where a file's path would.
  EXPECT_EQ(testing_support::linesOf(result.err),
            "tagsplice: -: element u not found: no <u> nor <u ...>\n");
}

}  // namespace
}  // namespace tagsplice
