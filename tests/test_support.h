// Helpers for the end-to-end tests: a scratch folder per test and a way to
// run the built executable.
#ifndef TAGSPLICE_TESTS_TEST_SUPPORT_H_
#define TAGSPLICE_TESTS_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "edit_run.h"

namespace tagsplice::testing_support {

struct ToolResult {
  int exitCode = -1;  // -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// Runs the tagsplice executable with `arguments` after its own path. When
// `unprivileged` is set and the tests run as root, the tool runs as the
// user and group nobody, so that permissions apply to it.
ToolResult runTool(const std::vector<std::string>& arguments,
                   bool unprivileged = false);

// Runs `program` with `argv` (argv[0] included) and returns its exit status.
ToolResult runProgram(const std::string& program,
                      const std::vector<std::string>& argv,
                      bool unprivileged = false);

// Runs the tagsplice executable with `arguments`, `input` on its standard
// input.
ToolResult runToolWithInput(const std::vector<std::string>& arguments,
                            const std::string& input);

// runProgram with `input` on the program's standard input.
ToolResult runProgramWithInput(const std::string& program,
                               const std::vector<std::string>& argv,
                               const std::string& input);

// Path of the executable under test.
std::string toolPath();

// True when the tests run with root's privileges (permissions do not apply).
bool runningAsRoot();

// Gives `path` to the user that an unprivileged run uses (a no-op when not
// root), so that such a run may use it as its owner would.
void giveToUnprivileged(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path path_;
};

#ifdef _WIN32
// UTF-8 to UTF-16, for the wide Win32 calls of the tests.
std::wstring widen(const std::string& utf8);
#endif

// Whole-file byte I/O, failing the current test on error.
void writeBytes(const std::filesystem::path& path, const std::string& bytes);
std::string readBytes(const std::filesystem::path& path);

// Which file `path` names (device and inode, or volume and file index), as
// text; empty when it cannot be read.
std::string fileIdentity(const std::filesystem::path& path);

// `text` as the tool meant it: what it writes on the standard streams, with
// the CR LF that Windows' text mode makes of each line end read as LF.
std::string linesOf(std::string text);

// What the edits of `options` make of `document` in memory.
struct EditResult {
  Outcome outcome;
  std::string edited;  // the new document (when the outcome is ok)
  std::string value;   // what --get, --count or --json print
  RunReport report;
};

// Makes the edits of `options` on `document` as a run would, touching no
// file.
EditResult editText(std::string_view document, const Options& options);

// A file's bytes, modification time and identity, taken to check that a
// run left the file untouched. The time is first set back an hour, so that
// a rewrite within the same clock tick still shows.
class FileSnapshot {
 public:
  explicit FileSnapshot(const std::filesystem::path& path);

  // Succeeds when the file holds the same bytes, has the same time and is
  // the same file (not a copy renamed over it).
  ::testing::AssertionResult untouched() const;

 private:
  std::filesystem::path path_;
  std::string bytes_;
  std::filesystem::file_time_type time_;
  std::string identity_;
};

}  // namespace tagsplice::testing_support

#endif  // TAGSPLICE_TESTS_TEST_SUPPORT_H_
