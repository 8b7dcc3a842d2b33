// Helpers for the end-to-end tests: a scratch folder per test and a way to
// run the built executable.
#ifndef TAGSPLICE_TESTS_TEST_SUPPORT_H_
#define TAGSPLICE_TESTS_TEST_SUPPORT_H_

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace tagsplice::testing_support

#endif  // TAGSPLICE_TESTS_TEST_SUPPORT_H_
