/*
 * Supports tests that run the built executable, work on throwaway files or call the editor in
 * memory. Both tool runners put the executable's path ahead of the arguments, then leave the
 * launch to runProgram or runProgramWithInput. readBytes and writeBytes report trouble as a
 * non-fatal test failure and return, so the calling test goes on. A FileSnapshot is built before
 * the run under test and asked afterwards, using the same readers both times.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

namespace tagsplice::testing_support {

std::string toolPath() { return TAGSPLICE_EXE; }

ToolResult runTool(const std::vector<std::string>& arguments,
                   bool unprivileged) {
  std::vector<std::string> argv = {toolPath()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(toolPath(), argv, unprivileged);
}

ToolResult runToolWithInput(const std::vector<std::string>& arguments,
                            const std::string& input) {
  std::vector<std::string> argv = {toolPath()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgramWithInput(toolPath(), argv, input);
}

ScratchDir::ScratchDir() {
  // Shared by the whole process, so two folders get different names even if the random part
  // repeats.
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tagsplice-test-" + std::to_string(seed()) + "-" +
                    std::to_string(counter++));
    std::error_code error;
    // False without an error means the name already exists, so the loop tries another; a real
    // error ends it, since retrying could go on forever.
    if (std::filesystem::create_directory(path_, error)) break;
    if (error) ADD_FAILURE() << "cannot create " << path_ << ": " << error;
    if (error) break;
  }
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  // A test may have taken away the owner's rights to the folder, which would block the removal.
  // The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write failure shows in the check below.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

std::string linesOf(std::string text) {
#ifdef _WIN32
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR right before an LF is dropped: "a\r\r\nb" becomes "a\r\nb", and a lone CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
#else
  return text;
#endif
}

EditResult editText(std::string_view document, const Options& options) {
  EditResult result;
  result.outcome =
      editDocument(document, options, result.edited, result.value,
                   result.report);
  return result;
}

FileSnapshot::FileSnapshot(const std::filesystem::path& path) : path_(path) {
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
  bytes_ = readBytes(path);
  // Read back after the change, because the file system may store the time more coarsely than it
  // was given.
  time_ = std::filesystem::last_write_time(path);
  identity_ = fileIdentity(path);
}

::testing::AssertionResult FileSnapshot::untouched() const {
  if (readBytes(path_) != bytes_) {
    return ::testing::AssertionFailure() << path_ << " holds other bytes";
  }
  std::error_code error;
  if (std::filesystem::last_write_time(path_, error) != time_ || error) {
    return ::testing::AssertionFailure() << path_ << " was written";
  }
  if (fileIdentity(path_) != identity_) {
    return ::testing::AssertionFailure() << path_ << " was replaced";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tagsplice::testing_support
