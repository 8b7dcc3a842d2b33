// POSIX (and Linux) file access for tagsplice.
//
// Loading maps the file read-only (or reads it when it cannot be mapped).
// Saving writes a new file beside the original and renames it into place, so
// that every failure and every kill leaves either the old or the new content.
// A file with several hard links, or in a folder where no new file can be
// made, is rewritten in place instead, after its new size is reserved.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"

namespace tagsplice {
namespace {

// Reopens needed when another run replaces the file while we wait for its
// lock; past this many the load gives up.
constexpr int kMaxReopens = 1000;

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes every byte of `parts` to `fd`, at `offset` when it is not negative
// (pwritev) or at the file position otherwise. Retries short writes and
// EINTR. Returns false on any other failure.
bool writeAll(int fd, std::vector<std::string_view> parts, off_t offset = -1) {
  std::vector<struct iovec> iov;
  for (std::string_view part : parts) {
    if (!part.empty()) {
      iov.push_back({const_cast<char*>(part.data()), part.size()});
    }
  }
  size_t first = 0;
  while (first < iov.size()) {
    const int count =
        static_cast<int>(std::min<size_t>(iov.size() - first, IOV_MAX));
    const ssize_t written = offset < 0
                                ? ::writev(fd, &iov[first], count)
                                : ::pwritev(fd, &iov[first], count, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    if (offset >= 0) offset += written;
    size_t left = static_cast<size_t>(written);
    while (left > 0 && first < iov.size()) {
      if (left >= iov[first].iov_len) {
        left -= iov[first].iov_len;
        ++first;
      } else {
        iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
        iov[first].iov_len -= left;
        left = 0;
      }
    }
  }
  return true;
}

bool syncRetrying(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

bool truncateRetrying(int fd, off_t length) {
  int result;
  do {
    result = ::ftruncate(fd, length);
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

// Reserves disk space for a file growing from `oldSize` to `newSize`, so
// that a full disk shows before any byte is overwritten. Where Linux can, the
// file keeps its size meanwhile (a kill then leaves no zero-filled tail).
bool reserveSpace(int fd, size_t oldSize, size_t newSize) {
  const off_t from = static_cast<off_t>(oldSize);
  const off_t length = static_cast<off_t>(newSize - oldSize);
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  int kept;
  do {
    kept = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, from, length);
  } while (kept != 0 && errno == EINTR);
  if (kept == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
#endif
  int reserved;
  do {
    reserved = ::posix_fallocate(fd, from, length);
  } while (reserved == EINTR);
  return reserved == 0;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name for a new file beside `target`, different on every call.
std::string temporaryName(const std::string& target) {
  static unsigned counter = 0;
  std::string base = baseNameOf(target).substr(0, 120);
  return directoryOf(target) + "/." + base + ".tagsplice-" +
         std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Outcome of making the new file.
enum class Created { kOk, kNotAllowed, kFailed };

}  // namespace

struct InputFile::State {
  std::string path;
  int fd = -1;  // the loaded file, read-only, holding our lock
  struct stat info = {};
  void* map = nullptr;  // read-only private map of the file, when mapped
  size_t mapSize = 0;
  std::unique_ptr<char[]> buffer;  // the bytes, when read rather than mapped
  const char* data = "";
  size_t size = 0;

  ~State() {
    if (map != nullptr) ::munmap(map, mapSize);
    closeQuietly(fd);
  }

  bool openLocked();
  bool readWhole();
  Created writeReplacement(const std::string& target,
                           const std::vector<std::string_view>& parts);
  bool writeInPlace(int writeFd, size_t begin, std::string_view replacement,
                    size_t end);
};

// Opens `path` and takes an exclusive lock, so that concurrent runs on one
// file take turns. When another run has renamed a new file over the path
// while we waited, the new file is opened instead.
bool InputFile::State::openLocked() {
  for (int attempt = 0; attempt < kMaxReopens; ++attempt) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    fd = openRetrying(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked < 0 && errno == EINTR);
    // A file system without locks still gets edited, just without turns.
    struct stat current;
    if (::fstat(fd, &info) != 0) return false;
    if (locked != 0) return true;
    if (::stat(path.c_str(), &current) != 0) return false;
    if (sameFile(current, info)) return true;
    closeQuietly(fd);
    fd = -1;
  }
  return false;
}

// Reads from fd until end of file into `buffer`, for files that cannot be
// mapped or whose size the system does not report.
bool InputFile::State::readWhole() {
  size_t capacity = std::max<size_t>(static_cast<size_t>(info.st_size), 4096);
  std::unique_ptr<char[]> bytes(new char[capacity]);
  size_t used = 0;
  for (;;) {
    if (used == capacity) {
      const size_t grown = capacity * 2;
      std::unique_ptr<char[]> larger(new char[grown]);
      std::memcpy(larger.get(), bytes.get(), used);
      bytes = std::move(larger);
      capacity = grown;
    }
    const ssize_t got = ::pread(fd, bytes.get() + used, capacity - used,
                                static_cast<off_t>(used));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  buffer = std::move(bytes);
  data = buffer.get();
  size = used;
  return true;
}

InputFile::InputFile() = default;
InputFile::~InputFile() = default;

bool InputFile::load(const std::string& path) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  if (path.empty() || !s.openLocked()) {
    state_.reset();
    return false;
  }
  const size_t fileSize = static_cast<size_t>(s.info.st_size);
  bool loaded = false;
  if (fileSize > 0) {
    void* map = ::mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                       s.fd, 0);
    if (map != MAP_FAILED) {
      s.map = map;
      s.mapSize = fileSize;
      s.data = static_cast<const char*>(map);
      s.size = fileSize;
      loaded = true;
    }
  }
  if (!loaded && !s.readWhole()) {
    state_.reset();
    return false;
  }
  return true;
}

std::string_view InputFile::text() const {
  if (!state_) return {};
  return std::string_view(state_->data, state_->size);
}

// Writes `parts` into a new file beside `target` and renames it over
// `target`. kNotAllowed when the folder takes no new file; kFailed (and no
// new file left behind) on any other failure.
Created InputFile::State::writeReplacement(
    const std::string& target, const std::vector<std::string_view>& parts) {
  const std::string directory = directoryOf(target);
  for (bool anonymous : {true, false}) {
    std::string name;
    int out = -1;
#ifdef O_TMPFILE
    if (anonymous) {
      // Nameless until complete: a kill while writing leaves nothing.
      out = openRetrying(directory.c_str(), O_TMPFILE | O_WRONLY, 0600);
      if (out < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
          return Created::kNotAllowed;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL &&
            errno != ENOENT) {
          return Created::kFailed;
        }
        continue;
      }
    }
#endif
    if (!anonymous) {
      for (int tries = 0; tries < 100 && out < 0; ++tries) {
        name = temporaryName(target);
        out = openRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY,
                           0600);
        if (out < 0 && errno != EEXIST) break;
      }
      if (out < 0) {
        return errno == EACCES || errno == EPERM || errno == EROFS
                   ? Created::kNotAllowed
                   : Created::kFailed;
      }
    } else if (out < 0) {
      continue;
    }

    bool ok = writeAll(out, parts);
    if (ok) {
      // Owner and group where we may (a user who is not root keeps the
      // group at best); the mode always, after the owner, since changing
      // the owner clears set-id bits.
      if (::fchown(out, info.st_uid, info.st_gid) != 0) {
        if (errno != EPERM) ok = false;
        (void)::fchown(out, static_cast<uid_t>(-1), info.st_gid);
      }
      ok = ok && ::fchmod(out, info.st_mode & 07777) == 0 && syncRetrying(out);
    }
    bool linkUnsupported = false;
    if (ok && anonymous) {
      const std::string self = "/proc/self/fd/" + std::to_string(out);
      int linked = -1;
      for (int tries = 0; tries < 100; ++tries) {
        name = temporaryName(target);
        linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(),
                          AT_SYMLINK_FOLLOW);
        if (linked == 0 || errno != EEXIST) break;
      }
      if (linked != 0) {
        linkUnsupported = errno == ENOENT || errno == EPERM ||
                          errno == EACCES || errno == EOPNOTSUPP;
        name.clear();
        ok = false;
      }
    }
    if (::close(out) != 0) ok = false;
    if (ok && ::rename(name.c_str(), target.c_str()) == 0) {
      const int folder =
          openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY);
      if (folder >= 0) {
        (void)syncRetrying(folder);
        closeQuietly(folder);
      }
      return Created::kOk;
    }
    if (!name.empty()) (void)::unlink(name.c_str());
    // Without /proc a nameless file cannot be given a name: make a named one.
    if (!(anonymous && linkUnsupported)) return Created::kFailed;
  }
  return Created::kFailed;
}

// Rewrites the file through `writeFd` from `begin` on and cuts it to its new
// length. Works from private copies only, never from a map of this file. On
// failure puts the original bytes back as far as the system lets it.
bool InputFile::State::writeInPlace(int writeFd, size_t begin,
                                    std::string_view replacement, size_t end) {
  const size_t oldSize = size;
  std::string_view oldRest(data + begin, size - begin);
  std::unique_ptr<char[]> copy;
  if (map != nullptr) {
    copy.reset(new char[oldRest.size() + 1]);
    std::memcpy(copy.get(), oldRest.data(), oldRest.size());
    oldRest = std::string_view(copy.get(), oldRest.size());
  }
  const std::string_view tail = oldRest.substr(end - begin);
  const size_t newSize = begin + replacement.size() + tail.size();

  if (newSize > oldSize && !reserveSpace(writeFd, oldSize, newSize)) {
    (void)truncateRetrying(writeFd, static_cast<off_t>(oldSize));
    return false;
  }
  if (writeAll(writeFd, {replacement, tail}, static_cast<off_t>(begin)) &&
      truncateRetrying(writeFd, static_cast<off_t>(newSize)) &&
      syncRetrying(writeFd)) {
    return true;
  }
  if (writeAll(writeFd, {oldRest}, static_cast<off_t>(begin))) {
    (void)truncateRetrying(writeFd, static_cast<off_t>(oldSize));
    (void)syncRetrying(writeFd);
  }
  return false;
}

bool InputFile::replaceSpan(size_t begin, std::string_view replacement,
                            size_t end) {
  if (!state_) return false;
  State& s = *state_;
  if (begin > end || end > s.size) return false;
  if (replacement.size() > static_cast<size_t>(PTRDIFF_MAX) - s.size) {
    return false;
  }

  // A symlink is edited through: the file it points at is replaced.
  char* resolved = ::realpath(s.path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  const std::string target(resolved);
  ::free(resolved);

  // The user must be allowed to write the file itself, not just the folder.
  const int writeFd = openRetrying(target.c_str(), O_WRONLY | O_NOCTTY);
  if (writeFd < 0) return false;
  struct stat current;
  if (::fstat(writeFd, &current) != 0 || !sameFile(current, s.info)) {
    closeQuietly(writeFd);
    return false;
  }

  bool ok = false;
  Created created = Created::kNotAllowed;
  if (s.info.st_nlink <= 1) {
    const std::string_view whole(s.data, s.size);
    created = s.writeReplacement(
        target, {whole.substr(0, begin), replacement, whole.substr(end)});
    ok = created == Created::kOk;
  }
  if (created == Created::kNotAllowed) {
    ok = s.writeInPlace(writeFd, begin, replacement, end);
  }
  // Whatever close says, the content was already synced (or restored).
  closeQuietly(writeFd);
  return ok;
}

}  // namespace tagsplice
