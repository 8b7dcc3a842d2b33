// Windows file access for tagsplice.
//
// Paths are UTF-8 from the wide command line; files are opened by their
// absolute wide path with the \\?\ prefix, so Unicode names and paths past
// 260 characters work. The file is read as bytes and every CR LF is then
// taken as LF, the way text mode reads it, but without text mode's end of
// file at a 0x1A byte. Runs on one file take turns through named mutexes
// keyed on the path and on the file's identity (volume and file index, so
// that every name of the file shares one turn), each waited for no longer
// than the run allows. A symlink is edited through. The new content, with
// every LF as CR LF, goes into a new file with a random name beside the
// original, made with the original's DACL, attributes and creation time and
// marked delete-on-close until it is complete, and is then renamed over the
// original by its name in the folder held open since. A file with several
// hard links, or in a folder that takes no new file, is rewritten in place.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"
#include "text_encoding.h"
#include "system_calls.h"

namespace tagsplice {
namespace {

// Largest single ReadFile/WriteFile request.
constexpr DWORD kMaxChunk = 1u << 30;
// Size of the buffer that LF to CR LF translation writes through.
constexpr size_t kWriteBuffer = 1u << 16;
// Reopens when another run replaced the file while we waited our turn.
constexpr int kMaxReopens = 1000;

SystemCalls& api() { return systemCalls(); }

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
  bool valid() const {
    return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
  }
  // Closes the handle; returns whether CloseHandle succeeded.
  bool reset() {
    bool ok = true;
    if (valid()) ok = api().closeHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

Outcome failed(FileStep step) {
  return Outcome::fileFailed(step, static_cast<int>(::GetLastError()));
}

// The absolute form of `path` with the \\?\ prefix (\\?\UNC\ for a share),
// so that no part of Windows limits it to 260 characters.
bool longPath(const std::wstring& path, std::wstring& full) {
  if (path.rfind(L"\\\\?\\", 0) == 0) {
    full = path;
    return true;
  }
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = api().getFullPathNameW(
        path.c_str(), static_cast<DWORD>(buffer.size()), &buffer[0], nullptr);
    if (length == 0) return false;
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.assign(length + 1, L'\0');
  }
  if (buffer.rfind(L"\\\\?\\", 0) == 0 || buffer.rfind(L"\\\\.\\", 0) == 0) {
    full = buffer;
  } else if (buffer.rfind(L"\\\\", 0) == 0) {
    full = L"\\\\?\\UNC\\" + buffer.substr(2);
  } else {
    full = L"\\\\?\\" + buffer;
  }
  return true;
}

// The path of the file behind `file`, links resolved, in \\?\ form.
bool finalPathOf(HANDLE file, std::wstring& path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = api().getFinalPathNameByHandleW(
        file, &buffer[0], static_cast<DWORD>(buffer.size()),
        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
      // Some systems say "more data" rather than the length they need.
      const DWORD error = ::GetLastError();
      if ((error != ERROR_MORE_DATA && error != ERROR_INSUFFICIENT_BUFFER) ||
          buffer.size() > 65536) {
        return false;
      }
      buffer.assign(buffer.size() * 4, L'\0');
      continue;
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.assign(length + 1, L'\0');
  }
  path = buffer;
  if (path.rfind(L"\\\\?\\", 0) != 0) return longPath(buffer, path);
  return true;
}

// The name of the mutex that runs take turns on, for `key` (a path, or the
// identity of the file), and the `variant`-th alternative to it: a name
// another program took for an object of another kind is passed over.
std::wstring turnName(const std::wstring& key, bool global, int variant) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a of the upper-cased key
  for (wchar_t c : key) {
    const wchar_t upper = (c >= L'a' && c <= L'z') ? c - L'a' + L'A' : c;
    hash = (hash ^ static_cast<uint16_t>(upper)) * 1099511628211ull;
  }
  wchar_t hex[17];
  for (int k = 15; k >= 0; --k) {
    hex[k] = L"0123456789abcdef"[hash & 15];
    hash >>= 4;
  }
  hex[16] = L'\0';
  std::wstring name =
      std::wstring(global ? L"Global\\" : L"Local\\") + L"tagsplice-" + hex;
  if (variant > 0) name += L"-" + std::to_wstring(variant);
  return name;
}

// Sixteen hex digits from the system's random source.
std::wstring randomSuffix() {
  unsigned char random[8] = {};
  if (::BCryptGenRandom(nullptr, random, sizeof random,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    // No random source: the clock and the process still differ per run.
    const ULONGLONG mixed =
        ::GetTickCount64() * 2654435761ull ^
        (static_cast<ULONGLONG>(::GetCurrentProcessId()) << 32) ^
        reinterpret_cast<uintptr_t>(&mixed);
    std::memcpy(random, &mixed, sizeof random);
  }
  std::wstring hex;
  for (unsigned char c : random) {
    hex += L"0123456789abcdef"[c >> 4];
    hex += L"0123456789abcdef"[c & 15];
  }
  return hex;
}

// The key of the turn on one file: its volume and file index, so that every
// name of it (hard links, symlinks) shares one turn.
std::wstring fileKey(const BY_HANDLE_FILE_INFORMATION& info) {
  return L"file-" + std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
         std::to_wstring(info.nFileIndexHigh) + L"-" +
         std::to_wstring(info.nFileIndexLow);
}

// Whether `path` is no symbolic link or other reparse point itself.
bool isPlainFile(const std::wstring& path) {
  Handle file(api().createFileW(
      path.c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
      nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  return file.valid() && api().getFileInformationByHandle(file.get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a,
              const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool writeRaw(HANDLE file, const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, kMaxChunk));
    DWORD written = 0;
    if (!api().writeFile(file, data, chunk, &written, nullptr)) return false;
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Writes `parts` to `file`, every LF as CR LF when `translate` is set.
bool writeParts(HANDLE file, const std::vector<std::string_view>& parts,
                bool translate) {
  if (!translate) {
    for (std::string_view part : parts) {
      if (!writeRaw(file, part.data(), part.size())) return false;
    }
    return true;
  }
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

unsigned long long sizeOf(const std::vector<std::string_view>& parts,
                          bool translate) {
  unsigned long long size = 0;
  for (std::string_view part : parts) {
    size += part.size();
    if (translate) size += std::count(part.begin(), part.end(), '\n');
  }
  return size;
}

bool setLength(HANDLE file, unsigned long long length) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(length);
  return api().setFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
         api().setEndOfFile(file);
}

bool rewind(HANDLE file) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  return api().setFilePointerEx(file, zero, nullptr, FILE_BEGIN) != 0;
}

bool markDeleteOnClose(HANDLE file, bool deleteIt) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = deleteIt ? TRUE : FALSE;
  return api().setFileInformationByHandle(
             file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Renames the file open as `file` (with DELETE access) over `target`: a
// \\?\ path, or with `folder` a name in that open folder.
bool renameOver(HANDLE file, const std::wstring& target,
                HANDLE folder = nullptr) {
  // The system takes the native form of a path: \??\ for \\?\.
  const std::wstring native =
      folder != nullptr ? target : L"\\??\\" + target.substr(4);
  const size_t bytes = native.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(rename->FileName, native.data(), bytes);
  return api().setFileInformationByHandle(file, FileRenameInfo, rename,
                                          static_cast<DWORD>(buffer.size())) !=
         0;
}

// Attributes a new file may be created with: those the original shows, but
// never read-only (it is never replaced) nor what only the system sets.
DWORD creationAttributes(DWORD original) {
  const DWORD kept =
      original & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// The folder that holds the file, held open from before the new file is
// made to the rename.
struct HeldFolder {
  std::wstring path;      // with its final backslash
  std::wstring fileName;  // the file's name in it
  Handle handle;
  BY_HANDLE_FILE_INFORMATION info = {};
  bool held = false;  // open, and its identity known
};

}  // namespace

struct InputFile::State {
  std::wstring path;       // as given, absolute, \\?\ form
  std::wstring finalPath;  // the file itself, links resolved
  Handle pathTurn;         // the turn on the path as given, taken first
  Handle turn;             // the turn on the file itself (its identity)
  BY_HANDLE_FILE_INFORMATION turnOf = {};  // the file `turn` is for
  LoadSettings settings;
  ULONGLONG deadline = 0;  // when waiting for a turn ends (GetTickCount64)
  BY_HANDLE_FILE_INFORMATION info = {};
  std::string raw;   // the file's bytes as read
  std::string text;  // raw with CR LF taken as LF (empty when raw has none)
  bool translated = false;

  ~State() { releaseTurn(); }

  void releaseTurn() {
    release(turn);
    release(pathTurn);
  }
  static void release(Handle& mutex) {
    if (mutex.valid()) {
      api().releaseMutex(mutex.get());
      mutex.reset();
    }
  }

  std::string_view document() const { return translated ? text : raw; }
  Outcome takeTurn(const std::wstring& key, Handle& mutex, bool optional);
  Outcome openCurrent(Handle& file);
  Outcome writeReplacement(const std::vector<std::string_view>& parts,
                           bool translate, bool& notAllowed);
  Outcome readSecurity(PSECURITY_DESCRIPTOR& security) const;
  void holdFolder(HeldFolder& folder) const;
  Outcome createNewFile(const HeldFolder& folder,
                        SECURITY_ATTRIBUTES& attributes, std::wstring& name,
                        Handle& out, bool& notAllowed) const;
  Outcome fillNewFile(HANDLE out, const std::vector<std::string_view>& parts,
                      bool translate) const;
  bool isStillLoaded() const;
  bool isStillHeld(const HeldFolder& folder) const;
  Outcome putInPlace(const HeldFolder& folder, const std::wstring& name,
                     Handle& out);
  Outcome writeInPlace(HANDLE file, const std::vector<std::string_view>& parts,
                       bool translate);
  Outcome replace(const std::vector<std::string_view>& parts, bool translate);
};

// Waits for the other runs that use `key`, up to the deadline, and holds
// `mutex` until released. An `optional` turn (the one on the path, which
// only spares a run the moment of another's rename) is given up rather than
// failing when it cannot be had.
Outcome InputFile::State::takeTurn(const std::wstring& key, Handle& mutex,
                                   bool optional) {
  HANDLE created = nullptr;
  for (int variant = 0; variant < 8 && created == nullptr; ++variant) {
    created = api().createMutexW(nullptr, FALSE,
                                 turnName(key, true, variant).c_str());
    if (created == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED) {
      created = api().createMutexW(nullptr, FALSE,
                                   turnName(key, false, variant).c_str());
    }
    // Taken by an object of another kind: try the next name.
    if (created == nullptr && ::GetLastError() != ERROR_INVALID_HANDLE) break;
  }
  if (created == nullptr) {
    return optional ? Outcome::success() : failed(FileStep::kLock);
  }
  Handle owned(created);
  bool announced = false;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    const DWORD slice = now >= deadline
                            ? 0
                            : static_cast<DWORD>(std::min<ULONGLONG>(
                                  deadline - now, announced ? 100 : 50));
    const DWORD waited = api().waitForSingleObject(created, slice);
    // An abandoned mutex is ours too: the run that held it was killed.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) break;
    if (waited != WAIT_TIMEOUT) {
      return optional ? Outcome::success() : failed(FileStep::kLock);
    }
    if (::GetTickCount64() >= deadline) {
      return optional ? Outcome::success()
                      : Outcome::fileFailed(FileStep::kLockHeld, 0);
    }
    if (!announced && settings.onWait != nullptr) {
      settings.onWait(settings.context, settings.waitSeconds);
    }
    announced = true;
  }
  mutex = std::move(owned);
  return Outcome::success();
}

// Opens the file at `path` for reading with our turns taken: first on the
// path itself (so that no run on it sees the moment of another's replace),
// then on the file's identity, which every name of it shares. When another
// run replaced the file while we waited, the new file is opened.
Outcome InputFile::State::openCurrent(Handle& file) {
  Outcome taken = takeTurn(path, pathTurn, true);
  if (!taken.ok()) return taken;
  for (int attempt = 0; attempt < kMaxReopens; ++attempt) {
    file = Handle(api().createFileW(
        path.c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return failed(FileStep::kOpen);
    if (api().getFileType(file.get()) != FILE_TYPE_DISK) {
      return Outcome::fileFailed(FileStep::kNotRegular, 0);
    }
    if (!api().getFileInformationByHandle(file.get(), &info)) {
      return failed(FileStep::kRead);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Outcome::fileFailed(FileStep::kNotRegular, 0);
    }
    std::wstring current;
    if (!finalPathOf(file.get(), current)) {
      // Wine resolves no final path past 260 characters: the path as given
      // serves when it is no link itself.
      if (::GetLastError() != ERROR_MORE_DATA || !isPlainFile(path)) {
        return failed(FileStep::kOpen);
      }
      current = path;
    }
    if (turn.valid() && sameFile(turnOf, info)) {
      finalPath = current;
      return Outcome::success();
    }
    // Another file than the one whose turn we hold (or none yet): take its
    // turn, then open again, since it may have been replaced meanwhile.
    release(turn);
    taken = takeTurn(fileKey(info), turn, false);
    if (!taken.ok()) return taken;
    turnOf = info;
  }
  return Outcome::fileFailed(FileStep::kLock, 0);
}

InputFile::InputFile() = default;
InputFile::~InputFile() = default;

Outcome InputFile::load(const std::string& path, const LoadSettings& settings) {
  state_.reset();
  auto state = std::make_unique<State>();
  std::wstring wide;
  if (path.empty() || !wideFromWorkingText(path, wide)) {
    return Outcome::fileFailed(FileStep::kOpen, ERROR_FILE_NOT_FOUND);
  }
  if (!longPath(wide, state->path)) return failed(FileStep::kOpen);
  state->settings = settings;
  state->deadline =
      ::GetTickCount64() + static_cast<ULONGLONG>(settings.waitSeconds * 1000);
  Handle file;
  Outcome opened = state->openCurrent(file);
  if (!opened.ok()) return opened;

  const unsigned long long size =
      (static_cast<unsigned long long>(state->info.nFileSizeHigh) << 32) |
      state->info.nFileSizeLow;
  std::string& raw = state->raw;
  raw.resize(static_cast<size_t>(size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == raw.size()) raw.resize(raw.size() * 2);
    const DWORD want =
        static_cast<DWORD>(std::min<size_t>(raw.size() - used, kMaxChunk));
    DWORD got = 0;
    if (!api().readFile(file.get(), &raw[used], want, &got, nullptr)) {
      return failed(FileStep::kRead);
    }
    if (got == 0) break;
    used += got;
  }
  raw.resize(used);
  (void)file.reset();

  if (!settings.keepLineEnds && raw.find("\r\n") != std::string::npos) {
    state->text = crLfToLf(raw);
    state->translated = true;
  }
  state_ = std::move(state);
  return Outcome::success();
}

std::string_view InputFile::bytes() const {
  if (!state_) return {};
  return state_->raw;
}

std::string_view InputFile::text() const {
  if (!state_) return {};
  return state_->document();
}

void InputFile::unlock() {
  if (state_) state_->releaseTurn();
}

Outcome InputFile::verify() const { return Outcome::success(); }

// Writes `parts` into a new file beside the original and puts it in the
// original's place. Sets `notAllowed` when the folder takes no new file.
Outcome InputFile::State::writeReplacement(
    const std::vector<std::string_view>& parts, bool translate,
    bool& notAllowed) {
  // Who may read the original is who may read the new file, from its first
  // byte on, whichever way it ends up in place.
  PSECURITY_DESCRIPTOR security = nullptr;
  Outcome outcome = readSecurity(security);
  if (!outcome.ok()) return outcome;
  std::unique_ptr<void, decltype(&::LocalFree)> securityOwner(security,
                                                              ::LocalFree);
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, security, FALSE};
  HeldFolder folder;
  holdFolder(folder);
  std::wstring name;
  Handle out;
  outcome = createNewFile(folder, attributes, name, out, notAllowed);
  if (!outcome.ok()) return outcome;
  // On failure closing the handle deletes the new file.
  outcome = fillNewFile(out.get(), parts, translate);
  if (!outcome.ok()) return outcome;
  if (!isStillLoaded() || !isStillHeld(folder)) {
    return Outcome::fileFailed(FileStep::kChanged, 0);
  }
  return putInPlace(folder, name, out);
}

// Reads the original's DACL into `security` (for LocalFree).
Outcome InputFile::State::readSecurity(PSECURITY_DESCRIPTOR& security) const {
  Handle original(
      api().createFileW(finalPath.c_str(), READ_CONTROL,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr));
  if (!original.valid()) return failed(FileStep::kMetadata);
  const DWORD got = api().getSecurityInfo(original.get(), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, nullptr, nullptr, &security);
  (void)original.reset();
  if (got != ERROR_SUCCESS) {
    return Outcome::fileFailed(FileStep::kMetadata, static_cast<int>(got));
  }
  return Outcome::success();
}

// Opens the folder that holds the file into `folder`, held from here to the
// rename: the new file goes in by its name in this folder, whatever the
// folder's path names meanwhile. Where it cannot be held, `folder.held`
// stays false.
void InputFile::State::holdFolder(HeldFolder& folder) const {
  const size_t cut = finalPath.find_last_of(L'\\');
  folder.path = finalPath.substr(0, cut + 1);
  folder.fileName = finalPath.substr(cut + 1);
  folder.handle = Handle(api().createFileW(
      folder.path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  folder.held = folder.handle.valid() && api().getFileInformationByHandle(
                                             folder.handle.get(), &folder.info);
}

// Makes the new file in `folder` with a fresh random name (`name`), the
// original's DACL and attributes, marked delete-on-close. Sets `notAllowed`
// when the folder takes no new file.
Outcome InputFile::State::createNewFile(const HeldFolder& folder,
                                        SECURITY_ATTRIBUTES& attributes,
                                        std::wstring& name, Handle& out,
                                        bool& notAllowed) const {
  const std::wstring base = folder.fileName.substr(0, 120);
  // Random names: no other program can have them ready; one that is taken
  // is tried again with another.
  for (int tries = 0; tries < 10000 && !out.valid(); ++tries) {
    name = folder.path + L"." + base + L".tagsplice-" + randomSuffix();
    out = Handle(api().createFileW(
        name.c_str(), GENERIC_WRITE | DELETE, 0, &attributes, CREATE_NEW,
        creationAttributes(info.dwFileAttributes), nullptr));
    if (!out.valid() && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (!out.valid()) {
    notAllowed = ::GetLastError() == ERROR_ACCESS_DENIED;
    return failed(FileStep::kCreate);
  }
  // Until it is complete the new file goes when its handle does, whatever
  // ends the run.
  if (!markDeleteOnClose(out.get(), true)) {
    Outcome outcome = failed(FileStep::kCreate);
    (void)out.reset();
    api().deleteFileW(name.c_str());
    return outcome;
  }
  return Outcome::success();
}

// Writes `parts` into the new file `out`, gives it the original's creation
// time and flushes it.
Outcome InputFile::State::fillNewFile(
    HANDLE out, const std::vector<std::string_view>& parts,
    bool translate) const {
  if (!writeParts(out, parts, translate)) return failed(FileStep::kWrite);
  if (!api().setFileTime(out, &info.ftCreationTime, nullptr, nullptr)) {
    return failed(FileStep::kMetadata);
  }
  if (!api().flushFileBuffers(out)) return failed(FileStep::kSync);
  return Outcome::success();
}

// Whether the file at the final path is still the file loaded, with its
// size and modification time as loaded: another program's change is not
// overwritten.
bool InputFile::State::isStillLoaded() const {
  Handle check(
      api().createFileW(finalPath.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION now;
  const bool same =
      check.valid() && api().getFileInformationByHandle(check.get(), &now) &&
      sameFile(now, info) && now.nFileSizeHigh == info.nFileSizeHigh &&
      now.nFileSizeLow == info.nFileSizeLow &&
      now.ftLastWriteTime.dwLowDateTime == info.ftLastWriteTime.dwLowDateTime &&
      now.ftLastWriteTime.dwHighDateTime == info.ftLastWriteTime.dwHighDateTime;
  (void)check.reset();
  return same;
}

// Whether the folder that holds the original is still the one held (true
// when none could be held).
bool InputFile::State::isStillHeld(const HeldFolder& folder) const {
  if (!folder.held) return true;
  Handle again(api().createFileW(
      folder.path.c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION nowFolder;
  return again.valid() &&
         api().getFileInformationByHandle(again.get(), &nowFolder) &&
         sameFile(nowFolder, folder.info);
}

// One rename of the complete new file `out` (named `name`) over the
// original, through the handle we wrote with, right after the
// delete-on-close mark is cleared: only the instant between the two can
// leave the new file behind. Atomic on NTFS, and under Wine, whose
// ReplaceFileW deletes the original before it moves the new file in (a
// kill between the two loses the file). The new file already has the
// original's DACL, attributes and creation time.
Outcome InputFile::State::putInPlace(const HeldFolder& folder,
                                     const std::wstring& name, Handle& out) {
  if (!markDeleteOnClose(out.get(), false)) return failed(FileStep::kCreate);
  // By name in the folder held open; where the system takes no folder
  // handle for a rename (Wine), by the path whose folder was just checked.
  bool renamed = folder.held &&
                 renameOver(out.get(), folder.fileName, folder.handle.get());
  if (!renamed &&
      (!folder.held || ::GetLastError() == ERROR_INVALID_PARAMETER ||
       ::GetLastError() == ERROR_NOT_SUPPORTED)) {
    renamed = renameOver(out.get(), finalPath);
  }
  if (renamed) {
    // In place and flushed: whatever closing says, the edit is made.
    (void)out.reset();
    return Outcome::success();
  }
  Outcome outcome = failed(FileStep::kReplace);
  if (!markDeleteOnClose(out.get(), true)) {
    (void)out.reset();
    api().deleteFileW(name.c_str());
  }
  return outcome;
}

// Rewrites the whole file through `file` (a hard-linked file keeps its
// identity). The new length is set first, so that a full disk fails before
// any byte changes; a failure later puts the original bytes back.
Outcome InputFile::State::writeInPlace(
    HANDLE file, const std::vector<std::string_view>& parts, bool translate) {
  const unsigned long long newSize = sizeOf(parts, translate);
  Outcome outcome;
  if (newSize > raw.size() && !setLength(file, newSize)) {
    outcome = failed(FileStep::kReserve);
    setLength(file, raw.size());
  } else {
    FileStep step = FileStep::kWrite;
    if (rewind(file) && writeParts(file, parts, translate)) {
      step = FileStep::kTruncate;
      if (setLength(file, newSize)) {
        step = FileStep::kSync;
        if (api().flushFileBuffers(file)) return Outcome::success();
      }
    }
    outcome = failed(step);
    outcome.get<FileFacts>()->restored =
        rewind(file) && writeRaw(file, raw.data(), raw.size()) &&
        setLength(file, raw.size()) && api().flushFileBuffers(file);
  }
  outcome.get<FileFacts>()->inPlace = true;
  return outcome;
}

Outcome InputFile::State::replace(const std::vector<std::string_view>& parts,
                                  bool translate) {
  // A file the user may not write, or marked read-only, is never replaced
  // (the attribute is tested too: an administrator could open it anyway).
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Outcome::fileFailed(FileStep::kOpenForWriting, ERROR_ACCESS_DENIED);
  }
  Handle writer(api().createFileW(
      finalPath.c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!writer.valid()) return failed(FileStep::kOpenForWriting);
  BY_HANDLE_FILE_INFORMATION now;
  if (!api().getFileInformationByHandle(writer.get(), &now)) {
    return failed(FileStep::kOpenForWriting);
  }
  if (!sameFile(now, info)) return Outcome::fileFailed(FileStep::kChanged, 0);

  bool notAllowed = info.nNumberOfLinks > 1;
  if (!notAllowed) {
    (void)writer.reset();
    Outcome outcome = writeReplacement(parts, translate, notAllowed);
    if (outcome.ok() || !notAllowed) return outcome;
    writer = Handle(api().createFileW(
        finalPath.c_str(), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!writer.valid()) return failed(FileStep::kOpenForWriting);
    if (!api().getFileInformationByHandle(writer.get(), &now) ||
        !sameFile(now, info)) {
      return Outcome::fileFailed(FileStep::kChanged, 0);
    }
  }
  return writeInPlace(writer.get(), parts, translate);
}

Outcome InputFile::replaceSpans(const std::vector<Splice>& spans) {
  if (!state_) return Outcome::fileFailed(FileStep::kNone, 0);
  const std::string_view whole = state_->document();
  std::vector<std::string_view> parts;
  if (!splicedPieces(whole, spans, parts)) {
    return Outcome::fileFailed(FileStep::kNone, 0);
  }
  return state_->replace(parts, !state_->settings.keepLineEnds);
}

Outcome InputFile::replaceSpan(size_t begin, std::string_view replacement,
                               size_t end) {
  if (!state_) return Outcome::fileFailed(FileStep::kNone, 0);
  const std::string_view whole = state_->document();
  if (begin > end || end > whole.size()) {
    return Outcome::fileFailed(FileStep::kNone, 0);
  }
  return state_->replace(
      {whole.substr(0, begin), replacement, whole.substr(end)},
      !state_->settings.keepLineEnds);
}

// Windows saves as it always has: no copy ahead of the save.
void InputFile::startCopy() {}

Outcome InputFile::checkWritable() const {
  if (!state_) return Outcome::fileFailed(FileStep::kNone, 0);
  if ((state_->info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Outcome::fileFailed(FileStep::kOpenForWriting, ERROR_ACCESS_DENIED);
  }
  Handle writer(api().createFileW(
      state_->finalPath.c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!writer.valid()) return failed(FileStep::kOpenForWriting);
  return Outcome::success();
}

Outcome InputFile::replaceBytes(std::string_view content) {
  if (!state_) return Outcome::fileFailed(FileStep::kNone, 0);
  return state_->replace({content}, false);
}

bool encodeInCodePage(unsigned codePage, std::string_view utf8,
                      std::string& out) {
  std::wstring wide;
  if (!wideFromWorkingText(utf8, wide) || !isValidUtf8(utf8)) return false;
  if (wide.empty()) return true;
  const int units = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  BOOL* used = &usedDefault;
  int length = ::WideCharToMultiByte(codePage, flags, wide.data(), units,
                                     nullptr, 0, nullptr, used);
  if (length == 0 && (::GetLastError() == ERROR_INVALID_FLAGS ||
                      ::GetLastError() == ERROR_INVALID_PARAMETER)) {
    // Code pages that take no flags: the round trip below decides.
    flags = 0;
    used = nullptr;
    length = ::WideCharToMultiByte(codePage, flags, wide.data(), units, nullptr,
                                   0, nullptr, used);
  }
  if (length <= 0 || usedDefault) return false;
  std::string bytes(static_cast<size_t>(length), '\0');
  if (::WideCharToMultiByte(codePage, flags, wide.data(), units, &bytes[0],
                            length, nullptr, used) != length ||
      usedDefault) {
    return false;
  }
  // Only an exact form counts: the bytes must read back as the characters.
  const int back =
      ::MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  std::wstring check(static_cast<size_t>(back > 0 ? back : 0), L'\0');
  if (back <= 0 ||
      ::MultiByteToWideChar(codePage, 0, bytes.data(), length, &check[0],
                            back) != back ||
      check != wide) {
    return false;
  }
  out += bytes;
  return true;
}

unsigned ansiCodePage() { return ::GetACP(); }

std::string systemErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPWSTR>(&text), 0,
      nullptr);
  std::wstring message = length > 0 && text != nullptr
                             ? std::wstring(text, length)
                             : L"error " + std::to_wstring(error);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' ||
          message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return workingTextFromWide(message);
}

}  // namespace tagsplice
