// Windows file access for tagsplice.
//
// The file is read as bytes and every CR LF is then taken as LF, the way
// text mode reads it, but without text mode's end of file at a 0x1A byte.
// It is written back with every LF as CR LF into a new file beside the
// original, flushed, and moved over it, so that a failure leaves the
// original as it was. A file with several hard links is rewritten in place.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"

namespace tagsplice {
namespace {

// Largest single ReadFile/WriteFile request.
constexpr DWORD kMaxChunk = 1u << 30;
// Size of the buffer that LF to CR LF translation writes through.
constexpr size_t kWriteBuffer = 1u << 16;

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.handle_;
      other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes the handle; returns whether CloseHandle succeeded.
  bool reset() {
    bool ok = true;
    if (valid()) ok = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

bool writeRaw(HANDLE file, const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, kMaxChunk));
    DWORD written = 0;
    if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Writes `parts` to `file` with every LF written as CR LF.
bool writeTranslated(HANDLE file, const std::vector<std::string_view>& parts) {
  std::unique_ptr<char[]> buffer(new char[kWriteBuffer]);
  size_t used = 0;
  for (std::string_view part : parts) {
    for (char c : part) {
      if (used + 2 > kWriteBuffer) {
        if (!writeRaw(file, buffer.get(), used)) return false;
        used = 0;
      }
      if (c == '\n') buffer[used++] = '\r';
      buffer[used++] = c;
    }
  }
  return writeRaw(file, buffer.get(), used);
}

// Opens `path` for writing without truncating it; invalid when the user may
// not write it.
HANDLE openForWriting(const std::string& path) {
  return ::CreateFileA(path.c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string directoryPrefixOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string temporaryName(const std::string& target) {
  static unsigned counter = 0;
  const std::string prefix = directoryPrefixOf(target);
  const std::string base = target.substr(prefix.size()).substr(0, 120);
  return prefix + "." + base + ".tagsplice-" +
         std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(counter++);
}

}  // namespace

struct InputFile::State {
  std::string path;
  DWORD links = 1;
  bool readOnly = false;
  std::string raw;   // the file's bytes as read
  std::string text;  // raw with CR LF taken as LF (empty when raw has none)
  bool translated = false;

  std::string_view document() const { return translated ? text : raw; }
  bool writeReplacement(const std::vector<std::string_view>& parts,
                        bool& notAllowed);
  bool writeInPlace(HANDLE file, const std::vector<std::string_view>& parts);
};

InputFile::InputFile() = default;
InputFile::~InputFile() = default;

bool InputFile::load(const std::string& path) {
  state_.reset();
  if (path.empty()) return false;
  Handle file(::CreateFileA(
      path.c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
      nullptr));
  if (!file.valid()) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  auto state = std::make_unique<State>();
  state->path = path;
  state->links = info.nNumberOfLinks;
  state->readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  const unsigned long long size =
      (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) |
      info.nFileSizeLow;
  std::string& raw = state->raw;
  raw.resize(static_cast<size_t>(size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == raw.size()) raw.resize(raw.size() * 2);
    const DWORD want =
        static_cast<DWORD>(std::min<size_t>(raw.size() - used, kMaxChunk));
    DWORD got = 0;
    if (!::ReadFile(file.get(), &raw[used], want, &got, nullptr)) return false;
    if (got == 0) break;
    used += got;
  }
  raw.resize(used);

  if (raw.find("\r\n") != std::string::npos) {
    std::string& text = state->text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
      text += raw[i];
    }
    state->translated = true;
  }
  state_ = std::move(state);
  return true;
}

std::string_view InputFile::text() const {
  if (!state_) return {};
  return state_->document();
}

// Writes `parts` into a new file beside the original and moves it over the
// original. Sets `notAllowed` when the folder takes no new file.
bool InputFile::State::writeReplacement(
    const std::vector<std::string_view>& parts, bool& notAllowed) {
  std::string name;
  Handle out;
  for (int tries = 0; tries < 100 && !out.valid(); ++tries) {
    name = temporaryName(path);
    out = Handle(::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid() && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (!out.valid()) {
    notAllowed = ::GetLastError() == ERROR_ACCESS_DENIED;
    return false;
  }
  bool ok =
      writeTranslated(out.get(), parts) && ::FlushFileBuffers(out.get()) != 0;
  if (!out.reset()) ok = false;
  // ReplaceFileA keeps the original's attributes and security; a plain move
  // is the fallback where it is not available.
  if (ok &&
      !::ReplaceFileA(path.c_str(), name.c_str(), nullptr,
                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) &&
      !::MoveFileExA(name.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
  }
  if (!ok) ::DeleteFileA(name.c_str());
  return ok;
}

// Rewrites the whole file through `file` (a hard-linked file keeps its
// identity). The new length is set first, so that a full disk fails before
// any byte changes; a failure later puts the original bytes back.
bool InputFile::State::writeInPlace(
    HANDLE file, const std::vector<std::string_view>& parts) {
  unsigned long long newSize = 0;
  for (std::string_view part : parts) {
    newSize += part.size() + std::count(part.begin(), part.end(), '\n');
  }
  auto setLength = [file](unsigned long long length) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(file);
  };
  auto rewind = [file]() {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    return ::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) != 0;
  };
  if (newSize > raw.size() && !setLength(newSize)) {
    setLength(raw.size());
    return false;
  }
  if (rewind() && writeTranslated(file, parts) && setLength(newSize) &&
      ::FlushFileBuffers(file)) {
    return true;
  }
  if (rewind() && writeRaw(file, raw.data(), raw.size())) {
    setLength(raw.size());
    ::FlushFileBuffers(file);
  }
  return false;
}

bool InputFile::replaceSpan(size_t begin, std::string_view replacement,
                            size_t end) {
  if (!state_) return false;
  State& s = *state_;
  const std::string_view whole = s.document();
  if (begin > end || end > whole.size()) return false;
  const std::vector<std::string_view> parts = {whole.substr(0, begin),
                                               replacement, whole.substr(end)};

  // A file the user may not write, or marked read-only, is never replaced
  // (the attribute is tested too: an administrator could open it anyway).
  if (s.readOnly) return false;
  Handle check(openForWriting(s.path));
  if (!check.valid()) return false;

  bool notAllowed = s.links > 1;
  if (!notAllowed) {
    check.reset();
    if (s.writeReplacement(parts, notAllowed)) return true;
    if (!notAllowed) return false;
    check = Handle(openForWriting(s.path));
    if (!check.valid()) return false;
  }
  return s.writeInPlace(check.get(), parts);
}

}  // namespace tagsplice
