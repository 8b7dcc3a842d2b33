// Runs the built executable on files in a scratch folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "test_support.h"

namespace tagsplice {
namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::runTool;
using testing_support::ScratchDir;
using testing_support::toolPath;
using testing_support::ToolResult;
using testing_support::writeBytes;

#ifdef _WIN32
// Windows rewrites every line end as CR LF.
const char* const kNewLine = "\r\n";
#else
// Here the tool writes line ends as it found them, so withNewLines returns its text unchanged.
const char* const kNewLine = "\n";
#endif

// Turns an expected text written with LF into what the platform produces: "<a>\n" becomes
// "<a>\r\n" on Windows. The input must not contain CR LF already, or that would turn into CR CR LF
// there.
std::string withNewLines(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += kNewLine;
    } else {
      out += c;
    }
  }
  return out;
}

struct UsageCase {
  const char* label;
  std::vector<std::string> arguments;
};

// Incomplete options put the usage text on standard output and leave standard error empty. Refused
// options do the reverse, and both exit with 1.
TEST(EndToEndTest, IncompleteOptionsPrintUsageAndFail) {
  const UsageCase cases[] = {
      {"nothing", {}},
      {"text_without_value", {"-i", "a.xml", "-x", "/a/b", "-t"}},
      {"no_path", {"-i", "a.xml", "-t", "new"}},
  };
  // Standard output is text on Windows too, so its line ends are CR LF.
  const std::string usage =
      withNewLines(usageText(programNameFromPath(toolPath())));
  for (const UsageCase& c : cases) {
    const ToolResult result = runTool(c.arguments);
    EXPECT_EQ(result.exitCode, 1) << c.label;
    EXPECT_EQ(result.out, usage) << c.label;
    EXPECT_EQ(result.err, "") << c.label;
  }
  // An unknown dash argument is refused, never ignored.
  const struct {
    std::vector<std::string> arguments;
    const char* err;
  } refused[] = {
      {{"-I", "a.xml", "-x", "/a", "-t", "new"},
       "tagsplice: unknown option -I\n"},
      {{"-i", "a.xml", "-f", "/a", "-t", "new"},
       "tagsplice: unknown option -f\n"},
  };
  for (const auto& c : refused) {
    const ToolResult result = runTool(c.arguments);
    EXPECT_EQ(result.exitCode, 1) << c.err;
    EXPECT_EQ(result.out, "") << c.err;
    EXPECT_EQ(testing_support::linesOf(result.err), c.err);
  }
}

// One row of the table below. `label` becomes part of the test's name, and `arguments` leaves out
// the input file because its path is not known until the scratch folder exists.
struct EditCase {
  const char* label;
  std::string before;
  std::vector<std::string> arguments;  // after "-i FILE"
  int exitCode;
  std::string after;  // for exit 0; on failure the file must equal `before`
};

// GoogleTest finds this function by argument lookup and prints the label for a failing row, in
// place of a dump of the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.label; }

class EditTest : public testing::TestWithParam<EditCase> {};

TEST_P(EditTest, RewritesOnlyOnMatchAndLeavesNothingBehind) {
  const EditCase& c = GetParam();
  ScratchDir dir;
  const fs::path file = dir / "config.xml";
  writeBytes(file, c.before);
  // Taken after the setup write and before the run. Bytes alone could not tell a file left
  // untouched from one rewritten with the same content.
  const testing_support::FileSnapshot snapshot(file);

  std::vector<std::string> arguments = {"-i", file.string()};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const ToolResult result = runTool(arguments);

  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, "");
  // Failing rows are silent too: without -v, a path that does not match is reported by the exit
  // code alone.
  EXPECT_EQ(result.err, "");
  if (c.exitCode == 0) {
    EXPECT_EQ(readBytes(file), c.after);
  } else {
    // `after` is not read for a failing row, which is why those rows leave it empty.
    EXPECT_EQ(readBytes(file), c.before);
    EXPECT_TRUE(snapshot.untouched());
  }
  // An exact listing, so a temporary file left behind fails the row whether or not the edit
  // succeeded.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"config.xml"});
}

// Written with LF alone. The row that edits it expects converted line ends on Windows, while the
// row without a match expects these very bytes back.
const char kPretty[] =
    "<?xml version=\"1.0\"?>\n<backup>\n  <destination>\n"
    "    <directory>/old/place</directory>\n  </destination>\n</backup>\n";

// Pins outcomes that are easy to change by accident. Replacement text goes in unescaped ("a &
// <b/>" stays as typed), and writing the same text again still exits with 0. Some documents that
// do contain the named element are refused, such as /r/a when another <a> stands before <r>, or
// when <a/> is an empty-element tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditTest,
    testing::Values(
        EditCase{"pretty",
                 kPretty,
                 {"-x", "/backup/destination/directory", "-t", "/new/place"},
                 0,
                 withNewLines("<?xml version=\"1.0\"?>\n<backup>\n  "
                              "<destination>\n    <directory>/new/place"
                              "</directory>\n  </destination>\n</backup>\n")},
        EditCase{"compact",
                 "<r><a>old</a></r>",
                 {"-t", "new", "-x", "/r/a"},
                 0,
                 "<r><a>new</a></r>"},
        EditCase{"empty_text",
                 "<r><a>old</a></r>",
                 {"-x", "/r/a", "-t", ""},
                 0,
                 "<r><a></a></r>"},
        EditCase{"refill_empty",
                 "<r><a></a></r>",
                 {"-x", "/r/a", "-t", "x"},
                 0,
                 "<r><a>x</a></r>"},
        EditCase{"same_text_still_rewrites",
                 "<a>x</a>",
                 {"-x", "a", "-t", "x"},
                 0,
                 "<a>x</a>"},
        EditCase{"raw_text",
                 "<a>x</a>",
                 {"-x", "/a", "-t", "a & <b/>"},
                 0,
                 "<a>a & <b/></a>"},
        EditCase{"attributes_kept",
                 "<a id=\"1\">x</a>",
                 {"-x", "/a", "-t", "y"},
                 0,
                 "<a id=\"1\">y</a>"},
        EditCase{"plain_word_is_ignored",
                 "<a>x</a>",
                 {"/zz", "-x", "/a", "-t", "y"},
                 0,
                 "<a>y</a>"},
        EditCase{"no_final_newline",
                 "<a>x</a>\n\n<b/>",
                 {"-x", "/a", "-t", "y"},
                 0,
                 withNewLines("<a>y</a>\n\n<b/>")},
        EditCase{
            "no_match", kPretty, {"-x", "/backup/nowhere", "-t", "x"}, 1, ""},
        EditCase{"misplaced",
                 "<a>1</a><r><a>2</a></r>",
                 {"-x", "/r/a", "-t", "x"},
                 1,
                 ""},
        EditCase{"empty_element_tag",
                 "<r><a id='1'/></r>",
                 {"-x", "/r/a", "-t", "x"},
                 1,
                 ""},
        EditCase{"closing_before_content",
                 "<a id='1'>x</a><a>y</a>",
                 {"-x", "/a", "-t", "z"},
                 1,
                 ""},
        EditCase{"no_elements", "<a>x</a>", {"-x", "//", "-t", "z"}, 1, ""}),
    [](const testing::TestParamInfo<EditCase>& info) {
      // GoogleTest requires unique names made of letters, digits and underscores, so labels have
      // to keep to that.
      return std::string(info.param.label);
    });

TEST(EndToEndTest, MissingInputFileIsNotCreated) {
  ScratchDir dir;
  const fs::path file = dir / "absent.xml";
  const ToolResult result =
      runTool({"-i", file.string(), "-x", "/a", "-t", "new"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(fs::exists(file));
  // An empty listing also rules out a temporary file under some other name.
  EXPECT_TRUE(dir.entries().empty());
}

TEST(EndToEndTest, DirectoryAsInputFails) {
  ScratchDir dir;
  const ToolResult result =
      runTool({"-i", dir.path().string(), "-x", "/a", "-t", "new"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(dir.entries().empty());
}

TEST(EndToEndTest, BinaryBytesSurvive) {
  ScratchDir dir;
  const fs::path file = dir / "odd.xml";
  // The length is given because a string built from the bare literal would end at the NUL in
  // second place. The count is 2 bytes, 8 for the element, 2 more and 5 for " tail", 17 in total.
  // 0x1A matters because Windows text mode takes it for the end of a file.
  const std::string before("\x1a\0<a>x</a>\0\x1a tail", 17);
  writeBytes(file, before);
  const ToolResult result =
      runTool({"-i", file.string(), "-x", "/a", "-t", "y"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(readBytes(file), std::string("\x1a\0<a>y</a>\0\x1a tail", 17));
}

}  // namespace
}  // namespace tagsplice

namespace tagsplice {
namespace {

// "-i -": the document on standard input, the edited one on standard
// output, bytes as they are (CR LF too, on every platform); no file.
TEST(StandardInputTest, EditsWhatComesInAndPrintsIt) {
  using testing_support::runToolWithInput;
  // CR LF input makes a line-end conversion visible on either platform, since the rows expect
  // these bytes back outside the edited spot.
  const std::string crlf = "<a>\r\n  <b k='1'>x</b>\r\n</a>\r\n";
  // With --detailed-exitcode, 2 means changed and 0 unchanged: setting <b> to "x" again gives 0,
  // setting it to "z" gives 2. Swapping nothing for an empty CDATA section, or the reverse, counts
  // as unchanged and keeps the bytes. Rows that fail, and the dry run, must print no document at
  // all. The UTF-16 row passes its length of 10 because its text contains NUL bytes.
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::string input;
    int exitCode;
    std::string out;
  } cases[] = {
      {"plain_walk",
       {"-i", "-", "-x", "/a/b", "-t", "y"},
       "<a><b>x</b></a>",
       0,
       "<a><b>y</b></a>"},
      {"strict_keeps_crlf",
       {"--strict", "-i", "-", "-x", "/a/b/@k", "-t", "2"},
       crlf,
       0,
       "<a>\r\n  <b k='2'>x</b>\r\n</a>\r\n"},
      {"unchanged_with_detailed_exit_code",
       {"--strict", "--detailed-exitcode", "-i", "-", "-x", "/a/b", "-t", "x"},
       crlf,
       0,
       crlf},
      {"changed_with_detailed_exit_code",
       {"--strict", "--detailed-exitcode", "-i", "-", "-x", "/a/b", "-t", "z"},
       crlf,
       2,
       "<a>\r\n  <b k='1'>z</b>\r\n</a>\r\n"},
      {"get", {"--strict", "--get", "-i", "-", "-x", "/a/b"}, crlf, 0, "x"},
      {"empty_cdata_unchanged_with_detailed_exit_code",
       {"--strict", "--detailed-exitcode", "-i", "-", "-x", "/d", "-t", ""},
       "<d><![CDATA[]]></d>",
       0,
       "<d><![CDATA[]]></d>"},
      {"empty_cdata_on_empty_element_unchanged",
       {"--strict", "--detailed-exitcode", "-i", "-", "-x", "/d/b", "-t",
        "<![CDATA[]]>"},
       "<d><b/></d>",
       0,
       "<d><b/></d>"},
      {"count_with_final_text_step",
       {"--strict", "--count", "-i", "-", "-x", "/a/b/text()"},
       crlf,
       0,
       "1\n"},
      {"dry_run_prints_nothing",
       {"-n", "-i", "-", "-x", "/a/b", "-t", "z"},
       crlf,
       0,
       ""},
      {"add",
       {"-i", "-", "--add", "/a", "<c/>"},
       crlf,
       0,
       "<a>\r\n  <b k='1'>x</b>\r\n  <c/>\r\n</a>\r\n"},
      {"failure_prints_nothing",
       {"--strict", "-i", "-", "-x", "/a/q", "-t", "z"},
       crlf,
       1,
       ""},
      {"utf16_refused",
       {"--strict", "-i", "-", "-x", "/a", "-t", "z"},
       std::string("\xFF\xFE<\0a\0/\0>\0", 10),
       1,
       ""},
  };
  for (const auto& c : cases) {
    const testing_support::ToolResult result =
        runToolWithInput(c.arguments, c.input);
    // Standard error is not compared, just shown with a wrong exit code to explain it.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.label << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.label;
  }
}

}  // namespace
}  // namespace tagsplice
