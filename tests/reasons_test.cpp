// Every way an edit can fail, run three ways: silent (exit 1, nothing on
// either stream), with -v (the reason on standard error, with positions),
// and with -n (the file's bytes and time untouched).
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
using testing_support::FileSnapshot;
using testing_support::readBytes;
using testing_support::runTool;
using testing_support::ScratchDir;
using testing_support::ToolResult;
using testing_support::writeBytes;

// Each row holds one edit that must fail, and the test below runs it three times. The row's
// arguments follow "-i FILE" and the flag under test comes last, so a row must not end with an
// option that still waits for a value.
struct ReasonCase {
  const char* label;
  std::string before;
  std::vector<std::string> arguments;  // after "-i FILE"
  // Each piece is searched for on its own, so the order of the pieces and the words between them
  // are not checked.
  std::vector<std::string> said;       // what the -v line must hold
};

// The test framework finds this by argument lookup and prints the label for a failing case instead
// of the raw bytes of the whole struct.
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.label; }

class ReasonTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonTest, FailsSilentlyExplainsUnderVerboseAndDryRunTouchesNothing) {
  const ReasonCase& c = GetParam();
  std::string verboseReason;  // the reason line -v gives, after the file
  // The order matters: the "-v" run fills verboseReason, and the "-n" run after it compares its
  // own output with that text.
  for (const char* flag : {"", "-v", "-n"}) {
    // A new directory for each flag keeps one run from seeing what another left behind.
    ScratchDir dir;
    const fs::path file = dir / "f.xml";
    writeBytes(file, c.before);
    // Taken after the file is written and before the tool runs, so any later touch can only come
    // from the tool.
    const FileSnapshot snapshot(file);
    std::vector<std::string> arguments = {"-i", file.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // The silent run adds no argument at all; pushing the empty flag would hand the tool an extra
    // empty argument.
    if (*flag != '\0') arguments.push_back(flag);
    const ToolResult result = runTool(arguments);

    EXPECT_EQ(result.exitCode, 1) << flag;
    EXPECT_EQ(result.out, "") << flag;
    EXPECT_EQ(readBytes(file), c.before) << flag;
    EXPECT_TRUE(snapshot.untouched()) << flag;
    // The directory must hold f.xml alone, so a failed edit may leave no temporary or backup file
    // beside it.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"}) << flag;
    // Wrapping the flag in std::string compares characters; comparing the two pointers would not.
    if (std::string(flag) == "") {
      EXPECT_EQ(result.err, "") << flag;
      continue;
    }
    if (std::string(flag) == "-n") {
      // An extended command line says the same reason line without -v.
      EXPECT_EQ(result.err, "tagsplice: " + file.string() + ": " + verboseReason)
          << flag;
      continue;
    }
    const std::string prefix = "tagsplice: " + file.string() + ": ";
    EXPECT_EQ(result.err.substr(0, prefix.size()), prefix) << result.err;
    for (const std::string& part : c.said) {
      EXPECT_NE(result.err.find(part), std::string::npos)
          << "missing \"" << part << "\" in: " << result.err;
    }
    // Keeps the rest of the first line with its line feed. With a prefix of 20 characters and the
    // line feed at index 50, the length is 50 + 1 - 20 = 31, which covers indexes 20 to 50.
    // Further lines of -v are left out.
    verboseReason = result.err.substr(prefix.size(),
                                      result.err.find('\n') + 1 - prefix.size());
  }
}

// The positions expected below come from this text, counted from 1. The content of appSettings
// starts at 2:16, after two spaces and a tag of 13 characters; the add tag starts at 3:5, and db1
// at 3:30, just after its opening quote. Changing the indentation here means changing those
// numbers.
const char kApp[] =
    "<configuration>\n  <appSettings>\n    <add key=\"Server\" value=\"db1\"/>\n"
    "  </appSettings>\n</configuration>\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReasonTest,
    testing::Values(
        ReasonCase{"no_elements", "<a>x</a>", {"-x", "//", "-t", "y"},
                   {"the path has no elements"}},
        ReasonCase{"element_missing",
                   "<r>\n<a>x</a>\n</r>",
                   {"-x", "/r/b", "-t", "y"},
                   {"element b not found: no <b> nor <b ...>"}},
        ReasonCase{"closing_missing",
                   "<r>\n<b>x\n</r>",
                   {"-x", "/r/b", "-t", "y"},
                   {"element b not found: no </b>"}},
        ReasonCase{"opening_outside_parent",
                   "<b>1</b><r>\n<b>2</b>\n</r>",
                   {"-x", "/r/b", "-t", "y"},
                   {"element b is misplaced", "first opening tag, at 1:1",
                    "content of r (from 1:12 to 3:1)", "only the first <b>"}},
        ReasonCase{"closing_outside_parent",
                   "<r>\n  <b>x\n</r>\n</b>",
                   {"-x", "/r/b", "-t", "y"},
                   {"element b is misplaced", "first closing tag, at 4:1",
                    "content of r (from 1:4 to 3:1)"}},
        ReasonCase{"final_empty_element_tag",
                   "<r>\n<b id='1'/>\n<c></b></c>\n</r>",
                   {"-x", "/r/b", "-t", "y"},
                   {"empty-element tag", "at 2:1"}},
        ReasonCase{"final_empty_element_tag_alone",
                   "<r>\n  <b id='1'/>\n</r>",
                   {"-x", "/r/b", "-t", "y"},
                   {"the final element b is an empty-element tag", "at 2:3"}},
        ReasonCase{"final_tag_never_ends",
                   "</a>\n<a id='1>x",
                   {"-x", "/a", "-t", "y"},
                   {"opening tag of a at 2:1 never ends"}},
        ReasonCase{"closing_before_content",
                   "<a id='1'>x</a>\n<a>y</a>",
                   {"-x", "/a", "-t", "y"},
                   {"</a>, at 1:12, comes before the content of a (at 2:4)"}},
        ReasonCase{"selector_matches_nothing",
                   kApp,
                   {"-x", "/configuration/appSettings/add[@key=Port]/@value",
                    "-t", "1"},
                   {"add[@key=Port] not found", "with key=Port after 2:16"}},
        ReasonCase{"attribute_missing",
                   kApp,
                   {"-x", "/configuration/appSettings/add/@port", "-t", "1"},
                   {"attribute port not found", "of add at 3:5"}},
        ReasonCase{"quote_in_replacement",
                   kApp,
                   {"-x", "/configuration/appSettings/add/@value", "-t",
                    "a\"b"},
                   {"holds the quote \"", "attribute value at 3:30"}},
        ReasonCase{"attribute_not_last",
                   kApp,
                   {"-x", "/configuration/@a/add", "-t", "1"},
                   {"@a must be the last piece"}}),
    [](const testing::TestParamInfo<ReasonCase>& info) {
      // The label becomes the last part of the test's name, so labels must be unique and use only
      // letters, digits and underscores.
      return std::string(info.param.label);
    });

TEST(ReasonTest, MissingFileSaysSoUnderVerbose) {
  ScratchDir dir;
  const std::string file = (dir / "absent.xml").string();
  const ToolResult result = runTool({"-v", "-i", file, "-x", "/a", "-t", "b"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  // A match at index 0 means the line starts this way; the words after the prefix are left
  // unchecked.
  EXPECT_EQ(result.err.rfind("tagsplice: " + file + ": cannot open it: ", 0),
            0u)
      << result.err;
  // A failed open must not create the file it was asked for.
  EXPECT_TRUE(dir.entries().empty());
}

// Checks both wordings of the success line: a range of lines for content that spans several, and a
// single line for content that fits on one.
TEST(ReasonTest, SuccessNamesThePathAndTheLines) {
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  writeBytes(file, "<r>\n<a>old\nlines</a>\n</r>\n");
  ToolResult result = runTool(
      {"-i", file.string(), "-x", "/r/a", "-t", "new", "--verbose"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find(": replaced the content of /r/a, lines 2-3"),
            std::string::npos)
      << result.err;

  // The first run changed the file, so it is written afresh, now with content on one line. The
  // time is read after this write, or the later comparison would fail.
  writeBytes(file, "<r>\n<a>old</a>\n</r>\n");
  const auto oldTime = fs::last_write_time(file);
  result = runTool({"-i", file.string(), "-x", "/r/a", "-t", "new", "-n", "-v"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.err.find(": would replace the content of /r/a, line 2"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("not written (dry run)"), std::string::npos);
  EXPECT_EQ(readBytes(file), "<r>\n<a>old</a>\n</r>\n");
  EXPECT_EQ(fs::last_write_time(file), oldTime);
}

}  // namespace
}  // namespace tagsplice
