/*
 * Runs a program as a child process with its standard output and error sent to unnamed temporary
 * files, then hands back the exit code and both texts. The two public run functions go through
 * runFed, which forks, redirects, drops root if asked, executes and waits. Files rather than pipes
 * mean the child cannot block on a full pipe, so reading can wait until it has exited.
 */
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace tagsplice::testing_support {
namespace {

constexpr uid_t kNobody = 65534;

std::string slurp(int fd) {
  std::string bytes;
  char chunk[4096];
  ::lseek(fd, 0, SEEK_SET);
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, got);
  return bytes;
}

}  // namespace

bool runningAsRoot() { return ::geteuid() == 0; }

// lchown changes a symbolic link itself, not its target. Without root this does nothing.
void giveToUnprivileged(const std::filesystem::path& path) {
  if (runningAsRoot()) (void)::lchown(path.c_str(), kNobody, kNobody);
}

namespace {

ToolResult runFed(const std::string& program,
                  const std::vector<std::string>& argv, bool unprivileged,
                  const std::string* input) {
  ToolResult result;
  FILE* inFile = nullptr;
  if (input != nullptr) {
    inFile = std::tmpfile();
    if (inFile == nullptr) return result;
    // The data must be flushed and the offset rewound before the fork, since the child shares this
    // descriptor's offset and would otherwise start reading at the end.
    std::fwrite(input->data(), 1, input->size(), inFile);
    std::fflush(inFile);
    ::lseek(::fileno(inFile), 0, SEEK_SET);
  }
  FILE* outFile = std::tmpfile();
  FILE* errFile = std::tmpfile();
  if (outFile == nullptr || errFile == nullptr) return result;
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (inFile != nullptr) ::dup2(::fileno(inFile), 0);
    ::dup2(::fileno(outFile), 1);
    ::dup2(::fileno(errFile), 2);
    // Groups and group id go first: once setuid has given up root, the process may no longer
    // change them.
    if (unprivileged && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
          ::setuid(kNobody) != 0) {
        ::_exit(127);
      }
    }
    ::execv(program.c_str(), args.data());
    ::_exit(127);
  }
  int status = 0;
  if (child > 0) {
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal leaves exitCode at its default.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  result.out = slurp(::fileno(outFile));
  result.err = slurp(::fileno(errFile));
  std::fclose(outFile);
  std::fclose(errFile);
  if (inFile != nullptr) std::fclose(inFile);
  return result;
}

}  // namespace

ToolResult runProgram(const std::string& program,
                      const std::vector<std::string>& argv, bool unprivileged) {
  return runFed(program, argv, unprivileged, nullptr);
}

ToolResult runProgramWithInput(const std::string& program,
                               const std::vector<std::string>& argv,
                               const std::string& input) {
  return runFed(program, argv, false, &input);
}

// Device and inode together identify a file; a failed stat gives an empty string.
std::string fileIdentity(const std::filesystem::path& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return std::string();
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

}  // namespace tagsplice::testing_support
