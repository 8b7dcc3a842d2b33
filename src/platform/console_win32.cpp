/*
 * Sends text to a Windows console as UTF-16 and everything else through stdio. Both writers first
 * ask whether their stream is a console, and fall back to fwrite when it is not or the console
 * write fails. The binary mode that writeValue sets on stdout stays set for later writes.
 */
#include <fcntl.h>
#include <io.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

#include "console.h"
#include "text_encoding.h"

namespace tagsplice {
namespace {

// The console behind `stream`, or nullptr when it is a file or a pipe.
HANDLE consoleOf(std::FILE* stream) {
  const HANDLE handle =
      reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode;
  // GetConsoleMode fails for files and pipes, which is what tells them from a console.
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

// Gives the console the characters of `utf8`; false when it is not UTF-8.
bool writeConsole(HANDLE console, std::string_view utf8) {
  std::wstring wide;
  if (!isValidUtf8(utf8) || !wideFromWorkingText(utf8, wide)) return false;
  size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    // Caps one call at 8192 UTF-16 units: 20000 units go as 8192, 8192 and 3616 when each call
    // writes its whole chunk.
    const DWORD chunk =
        static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
    // Success with nothing written counts as failure, since the loop would otherwise never
    // advance.
    if (!::WriteConsoleW(console, wide.data() + done, chunk, &written,
                         nullptr) ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

bool writeText(std::FILE* stream, std::string_view text) {
  if (const HANDLE console = consoleOf(stream)) {
    // The console write bypasses the stream's buffer, so earlier buffered output must go out first
    // to keep the order.
    std::fflush(stream);
    if (writeConsole(console, text)) return true;
  }
  const size_t written = std::fwrite(text.data(), 1, text.size(), stream);
  const bool flushed = std::fflush(stream) == 0;
  return written == text.size() && flushed && !std::ferror(stream);
}

bool readStandardInput(std::string& bytes, size_t limit) {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  bytes.clear();
  char buffer[65536];
  while (true) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
    bytes.append(buffer, got);
    if (bytes.size() > limit) return false;
    if (got < sizeof buffer) return !std::ferror(stdin);
  }
}

bool writeValue(std::string_view value, bool utf8) {
  if (const HANDLE console = consoleOf(stdout)) {
    if (utf8 && writeConsole(console, value)) return true;
  }
  // Exactly the bytes: no LF becomes CR LF on the way out.
  std::fflush(stdout);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  const size_t written = std::fwrite(value.data(), 1, value.size(), stdout);
  const bool flushed = std::fflush(stdout) == 0;
  return written == value.size() && flushed && !std::ferror(stdout);
}

// Windows has no SIGPIPE or SIGXFSZ to ignore.
void ignoreWriteSignals() {}

std::string toUtf8(const wchar_t* text) {
  return text == nullptr ? std::string() : workingTextFromWide(text);
}

}  // namespace tagsplice
