/*
 * Runs a program through CreateProcessW with its standard output and error sent to temporary
 * files, then returns the exit code and both texts. runFed quotes and joins the arguments into one
 * command line, widens it to UTF-16, starts the process and waits for it. The temporary files
 * vanish when their last handle closes, so they are read back before that. Privileges play no part
 * here: the unprivileged flag is ignored and giving files away does nothing.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace tagsplice::testing_support {
namespace {

// Quotes one argument so that the C runtime's command-line parser gives it
// back unchanged.
std::string quoted(const std::string& argument) {
  // An empty argument must take the quoted path, or it would disappear from the command line.
  if (!argument.empty() &&
      argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argument;
  }
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special to the parser only before a quote, so a run of them is held back
    // until the next character is known. One backslash before a quote becomes 1 * 2 + 1 = 3: two
    // stand for the backslash, the third escapes the quote.
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes are doubled because the closing quote follows them; a single one would
  // escape that quote and run into the next argument.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string readBack(HANDLE file) {
  std::string bytes;
  ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    bytes.append(chunk, got);
  }
  return bytes;
}

// GetTempFileNameA with 0 creates the file to reserve its name, hence CREATE_ALWAYS to open it
// again. The handle is inheritable, as the child needs it for a standard stream.
HANDLE scratchFile() {
  char folder[MAX_PATH];
  char name[MAX_PATH];
  ::GetTempPathA(MAX_PATH, folder);
  ::GetTempFileNameA(folder, "tso", 0, name);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return ::CreateFileA(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      &inherit, CREATE_ALWAYS,
      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

std::wstring widen(const std::string& utf8) {
  // The first call only measures. The size is passed explicitly, so the length counts no
  // terminator, and empty text gives an empty result.
  const int length = ::MultiByteToWideChar(
      CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                          static_cast<int>(utf8.size()), &out[0], length);
  }
  return out;
}

bool runningAsRoot() { return false; }

void giveToUnprivileged(const std::filesystem::path&) {}

namespace {

ToolResult runFed(const std::string& program,
                  const std::vector<std::string>& argv,
                  const std::string* input) {
  ToolResult result;
  HANDLE in = INVALID_HANDLE_VALUE;
  if (input != nullptr) {
    in = scratchFile();
    DWORD written = 0;
    ::WriteFile(in, input->data(), static_cast<DWORD>(input->size()), &written,
                nullptr);
    ::SetFilePointer(in, 0, nullptr, FILE_BEGIN);
  }
  std::string commandLine;
  for (const std::string& argument : argv) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += quoted(argument);
  }
  HANDLE out = scratchFile();
  HANDLE err = scratchFile();
  // Not const, because CreateProcessW may write into the command line buffer.
  std::wstring wideLine = widen(commandLine);
  const std::wstring wideProgram = widen(program);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // STARTF_USESTDHANDLES replaces all three streams, so without input the parent's own standard
  // input is passed on.
  startup.hStdInput = input != nullptr ? in : ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // Arguments are UTF-8, as the tool's own wide entry point gives them.
  // Under a loaded Wine a process start now and then fails at once; that
  // is the harness, not the tool, so it is tried again.
  bool started = false;
  for (int tries = 0; tries < 5 && !started; ++tries) {
    if (tries > 0) ::Sleep(200);
    started = ::CreateProcessW(wideProgram.c_str(), &wideLine[0], nullptr,
                               nullptr, TRUE, 0, nullptr, nullptr, &startup,
                               &process) != 0;
  }
  // If no try succeeded, exitCode keeps its default and both outputs read back empty.
  if (started) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) {
      result.exitCode = static_cast<int>(code);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  result.out = readBack(out);
  result.err = readBack(err);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
  return result;
}

}  // namespace

ToolResult runProgram(const std::string& program,
                      const std::vector<std::string>& argv, bool) {
  return runFed(program, argv, nullptr);
}

ToolResult runProgramWithInput(const std::string& program,
                               const std::vector<std::string>& argv,
                               const std::string& input) {
  return runFed(program, argv, &input);
}

std::string fileIdentity(const std::filesystem::path& path) {
  // Full sharing lets the open succeed while others hold the file for reading, writing or
  // deletion.
  HANDLE opened =
      ::CreateFileW(path.wstring().c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::string();
  BY_HANDLE_FILE_INFORMATION info;
  const bool got = ::GetFileInformationByHandle(opened, &info) != 0;
  ::CloseHandle(opened);
  if (!got) return std::string();
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
}

}  // namespace tagsplice::testing_support
