// The run on the built executable: --detailed-exitcode's statuses and the
// file left untouched, --diff against GNU diff, and a UTF-16 document edited
// like an 8-bit one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "edit_run.h"
#include "outcome.h"
#include "test_support.h"

namespace tagsplice {
namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::runProgram;
using testing_support::runTool;
using testing_support::ScratchDir;
using testing_support::ToolResult;
using testing_support::writeBytes;

// On the executable: the exit status says whether the file changed, and an
// unchanged file is not written at all.
TEST(DetailedExitCodeTest, ZeroLeavesTheFileTwoChangedOneFailed) {
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  const std::string original = "<c>\n  <a>1</a>\n</c>\n";
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    int exitCode;
    bool written;
  } cases[] = {
      {"same_text", {"-x", "/c/a", "-t", "1"}, 0, false},
      {"new_text", {"-x", "/c/a", "-t", "2"}, 2, true},
      {"dry_run_would_change", {"-n", "-x", "/c/a", "-t", "2"}, 2, false},
      {"dry_run_same", {"-n", "-x", "/c/a", "-t", "1"}, 0, false},
      {"failure", {"-x", "/c/b", "-t", "2"}, 1, false},
      {"create_present", {"--create", "-x", "/c/a", "-t", "1"}, 0, false},
      {"create_missing", {"--create", "-x", "/c/b", "-t", "1"}, 2, true},
      {"nothing_to_delete", {"--delete", "/c/b"}, 0, false},
  };
  for (const auto& c : cases) {
    writeBytes(file, original);
    fs::last_write_time(file,
                        fs::last_write_time(file) - std::chrono::hours(1));
    const auto oldTime = fs::last_write_time(file);
    std::vector<std::string> arguments = {"--detailed-exitcode", "-i",
                                          file.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolResult result = runTool(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.label << ": " << result.err;
    EXPECT_EQ(fs::last_write_time(file) != oldTime, c.written) << c.label;
    if (!c.written) EXPECT_EQ(readBytes(file), original) << c.label;
  }
  // Without the flag a run that changes nothing still rewrites and says 0.
  writeBytes(file, original);
  EXPECT_EQ(runTool({"-i", file.string(), "-x", "/c/a", "-t", "1"}).exitCode,
            0);
  // Twice the same create-or-set: 2, then 0 with the file untouched.
  const std::vector<std::string> setting = {
      "--create", "--detailed-exitcode",   "-i", file.string(),
      "-x",       "/c/add[@key=K]/@value", "-t", "v"};
  EXPECT_EQ(runTool(setting).exitCode, 2);
  const std::string once = readBytes(file);
  EXPECT_EQ(runTool(setting).exitCode, 0);
  EXPECT_EQ(readBytes(file), once);
}

#ifndef _WIN32
// --diff prints what GNU diff prints for the same two versions.
TEST(DiffTest, MatchesGnuDiff) {
  if (runProgram("/usr/bin/diff", {"diff", "--version"}).exitCode != 0) {
    GTEST_SKIP() << "GNU diff is not installed";
  }
  std::string lines;
  for (int k = 1; k <= 20; ++k) {
    lines += "  <v" + std::to_string(k) + ">" + std::to_string(k) + "</v" +
             std::to_string(k) + ">\n";
  }
  const std::string body = "<r>\n" + lines + "</r>";
  const struct {
    const char* label;
    std::string document;
    std::vector<std::string> arguments;
  } cases[] = {
      {"start", body + "\n", {"-x", "/r/v1", "-t", "x"}},
      {"middle", body + "\n", {"-x", "/r/v10", "-t", "x\ny"}},
      {"end", body + "\n", {"-x", "/r/v20", "-t", "x"}},
      {"no_final_newline", body, {"-x", "/r/v20", "-t", "x"}},
      {"two_hunks", body + "\n", {"-s", "/r/v2", "x", "-s", "/r/v18", "y"}},
      {"close_edits_one_hunk",
       body + "\n",
       {"-s", "/r/v5", "x", "-s", "/r/v11", "y"}},
      {"created", body + "\n", {"--create", "-x", "/r/w", "-t", "x"}},
      {"deleted", body + "\n", {"--delete", "/r/v7"}},
      {"deleted_last", body, {"--strict", "--delete", "/r/v20"}},
      // Lines that repeat: the change goes where diff puts it.
      {"repeated_lines_aligned",
       "<r><b>x\n</b>\n<b></b>\n</r>",
       {"--strict", "--all", "-x", "/r/b", "-t", "\n"}},
      {"repeated_closing_tags",
       "<r>\n<a>\n<b>1</b>\n</a>\n<a>\n<b>2</b>\n</a>\n</r>\n",
       {"--strict", "--all", "-x", "/r/a", "-t", "\n<b>1</b>\n<c/>\n"}},
  };
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  const fs::path before = dir / "before.xml";
  for (const auto& c : cases) {
    writeBytes(file, c.document);
    writeBytes(before, c.document);
    std::vector<std::string> arguments = {"--diff", "-i", file.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolResult result = runTool(arguments);
    ASSERT_EQ(result.exitCode, 0) << c.label << ": " << result.err;
    const ToolResult gnu = runProgram(
        "/bin/sh", {"sh", "-c",
                    "diff -u --label \"$1\" --label \"$1\" \"$2\" \"$3\" > "
                    "\"$4\"; test $? -le 1",
                    "sh", file.string(), before.string(), file.string(),
                    (dir / "gnu.txt").string()});
    ASSERT_EQ(gnu.exitCode, 0) << c.label;
    EXPECT_EQ(result.out, readBytes(dir / "gnu.txt")) << c.label;
  }
  // -n shows what would change and writes nothing; no change prints nothing.
  writeBytes(file, body);
  const ToolResult dry =
      runTool({"--diff", "-n", "-i", file.string(), "-x", "/r/v3", "-t", "z"});
  EXPECT_NE(dry.out.find("+  <v3>z</v3>\n"), std::string::npos);
  EXPECT_EQ(readBytes(file), body);
  EXPECT_EQ(
      runTool({"--diff", "-i", file.string(), "-x", "/r/v3", "-t", "3"}).out,
      "");
}
#endif

// The strict walk on the executable: a UTF-16 document with CR LF line
// ends, edited, created into, read and diffed like an 8-bit one.
TEST(StrictEncodingsTest, Utf16WithCrLfWorksAsAnyDocument) {
  auto utf16le = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
      out += c;
      out += '\0';
    }
    return out;
  };
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  const std::string before =
      "<r>\r\n  <!-- <a>no</a> -->\r\n  <a k='1'>old</a>\r\n</r>\r\n";
  writeBytes(file, utf16le(before));
  ToolResult result =
      runTool({"--strict", "-i", file.string(), "-x", "/r/a", "-t", "new"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string edited =
      "<r>\r\n  <!-- <a>no</a> -->\r\n  <a k='1'>new</a>\r\n</r>\r\n";
  EXPECT_EQ(readBytes(file), utf16le(edited));
  result = runTool({"--strict", "--get", "-i", file.string(), "-x", "/r/a/@k"});
  EXPECT_EQ(result.out, "1");
  result = runTool({"--create", "-i", file.string(), "-x", "/r/b", "-t", "2"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(readBytes(file),
            utf16le("<r>\r\n  <!-- <a>no</a> -->\r\n  <a k='1'>new</a>\r\n"
                    "  <b>2</b>\r\n</r>\r\n"));
}

}  // namespace
}  // namespace tagsplice
