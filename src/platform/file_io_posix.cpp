// POSIX (and Linux) file access for tagsplice.
//
// Loading maps the file read-only (or reads it when it cannot be mapped).
// Saving writes a new file beside the original and renames it into place, so
// that every failure and every kill leaves either the old or the new content.
// A file with several hard links, in a folder where no new file can be made,
// or whose owner, group, ACL or extended attributes the new file cannot be
// given, is rewritten in place instead, after its new size is reserved.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "file_io.h"

namespace tagsplice {
namespace {

// The map that a bus error may hit when another program truncates the file
// while we read it. The handler puts zero pages over the rest of the map, so
// the scan goes on, and marks the run: nothing is then written.
struct MapGuard {
  char* begin = nullptr;
  size_t size = 0;
  size_t pageSize = 4096;
};
MapGuard guardedMap;
volatile sig_atomic_t mapCutShort = 0;
struct sigaction previousBusAction;

void onBusError(int signal, siginfo_t* info, void* context) {
  char* const at = static_cast<char*>(info->si_addr);
  const MapGuard& map = guardedMap;
  if (map.begin != nullptr && at >= map.begin && at < map.begin + map.size) {
    char* const page = map.begin + (static_cast<size_t>(at - map.begin) /
                                    map.pageSize * map.pageSize);
    const size_t length = static_cast<size_t>(map.begin + map.size - page);
    if (::mmap(page, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
               -1, 0) != MAP_FAILED) {
      mapCutShort = 1;
      return;
    }
  }
  // Not ours: what would have happened without us.
  ::sigaction(SIGBUS, &previousBusAction, nullptr);
  if ((previousBusAction.sa_flags & SA_SIGINFO) != 0 &&
      previousBusAction.sa_sigaction != nullptr) {
    previousBusAction.sa_sigaction(signal, info, context);
  }
}

void guardMap(void* begin, size_t size) {
  if (guardedMap.begin != nullptr) return;
  mapCutShort = 0;
  guardedMap.pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  guardedMap.size = size;
  guardedMap.begin = static_cast<char*>(begin);
  struct sigaction action = {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previousBusAction);
}

void unguardMap(void* begin) {
  if (guardedMap.begin != begin || begin == nullptr) return;
  ::sigaction(SIGBUS, &previousBusAction, nullptr);
  guardedMap.begin = nullptr;
}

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

int openAtRetrying(int folder, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}


// A fresh name for a new file beside `base`, from the system's random
// source, so that no one can guess it ahead.
std::string temporaryName(const std::string& base) {
  unsigned char random[8] = {};
  size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No random source: the clock and the process still differ per run.
      struct timespec now;
      ::clock_gettime(CLOCK_REALTIME, &now);
      const unsigned long long mixed =
          static_cast<unsigned long long>(now.tv_nsec) * 2654435761u ^
          (static_cast<unsigned long long>(::getpid()) << 32) ^
          static_cast<unsigned long long>(now.tv_sec);
      std::memcpy(random, &mixed, sizeof random);
      break;
    }
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name = "." + base.substr(0, 120) + ".tagsplice-";
  for (unsigned char c : random) {
    name += kHex[c >> 4];
    name += kHex[c & 15];
  }
  return name;
}

// Whether a descriptor can be reopened through /proc (same file, not path).
bool haveProcFds() { return ::access("/proc/self/fd", X_OK) == 0; }

double monotonicSeconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

bool sameTimes(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Outcome of making the new file.
enum class Created { kOk, kNotAllowed, kFailed };

}  // namespace

struct InputFile::State {
  std::string path;
  int folder = -1;   // the folder that holds the file, opened once
  std::string name;  // the file's name in it
  // Owners of links that led to the file: it must belong to each (or to
  // the caller).
  std::vector<uid_t> fileOwners;
  int fd = -1;       // the loaded file, read-only, holding our lock
  struct stat info = {};
  void* map = nullptr;  // read-only private map of the file, when mapped
  size_t mapSize = 0;
  std::unique_ptr<char[]> buffer;  // the bytes, when read rather than mapped
  const char* data = "";
  size_t size = 0;

  ~State() {
    if (map != nullptr) {
      unguardMap(map);
      ::munmap(map, mapSize);
    }
    closeQuietly(fd);
    closeQuietly(folder);
  }

  // Whether another program cut the file short while we read its map.
  bool cutShort() const { return map != nullptr && mapCutShort != 0; }

  Outcome resolve();
  Outcome openLocked(const LoadSettings& settings);
  bool readWhole();
  Outcome openForWriting(int& writeFd) const;
  Created writeReplacement(const std::vector<std::string_view>& parts,
                           Outcome& outcome);
  Outcome writeInPlace(int writeFd, size_t begin, std::string_view replacement,
                       size_t end);
  template <typename InPlace>
  Outcome save(const std::vector<std::string_view>& parts, InPlace inPlace);
};

// Finds the folder and name of the file `path` names, following it one
// component at a time from a descriptor held on each folder, so that no
// name is looked up twice; every later step works relative to the folder.
// A symlink, in any component, is followed only when it belongs to the
// caller, or to the owner of the folder it stands in and what it leads to
// belongs to that same owner (or to the caller, unless the caller is root,
// whose files no one else's link may lead to). That is checked on the
// descriptor of what it leads to; for the file itself, in openLocked().
Outcome InputFile::State::resolve() {
  if (path.back() == '/') return Outcome::fileFailed(FileStep::kNotRegular, EISDIR);
  // What is left to walk: names, "/" (start again at the root) and checks
  // of who owns what the link before them led to.
  struct Step {
    std::string name;
    bool check = false;
    uid_t owner = 0;  // the link's owner, for a check
  };
  std::deque<Step> steps;
  size_t names = 0;  // names among `steps`
  auto push = [&](const std::string& text, std::deque<Step>& into) {
    std::deque<Step> parts;
    if (!text.empty() && text[0] == '/') parts.push_back({"/"});
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = std::min(text.find('/', at), text.size());
      if (end > at) {
        parts.push_back({text.substr(at, end - at)});
        ++names;
      }
      at = end + 1;
    }
    into.insert(into.begin(), parts.begin(), parts.end());
  };
  push(path, steps);
  const uid_t caller = ::geteuid();
  int dir = openRetrying(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY);
  if (dir < 0) return Outcome::fileFailed(FileStep::kOpen, errno);
  auto failWith = [&](FileStep step, int error) {
    ::close(dir);
    return Outcome::fileFailed(step, error);
  };
  std::string last;  // the file's name in `dir`, once reached
  bool reached = false;
  for (int hops = 0; !steps.empty();) {
    const Step step = steps.front();
    steps.pop_front();
    if (step.check) {
      if (reached) {
        // The file itself: its owner is checked once it is open.
        fileOwners.push_back(step.owner);
        continue;
      }
      struct stat folderInfo;
      if (::fstat(dir, &folderInfo) != 0) return failWith(FileStep::kOpen, errno);
      if (folderInfo.st_uid != step.owner &&
          (caller == 0 || folderInfo.st_uid != caller)) {
        return failWith(FileStep::kForeignLink, 0);
      }
      continue;
    }
    if (step.name == "/") {
      const int root = openRetrying("/", O_PATH | O_DIRECTORY);
      if (root < 0) return failWith(FileStep::kOpen, errno);
      ::close(dir);
      dir = root;
      continue;
    }
    --names;
    if (reached) return failWith(FileStep::kOpen, ENOTDIR);
    if (step.name == "." && names > 0) continue;
    const int fd = openAtRetrying(dir, step.name.c_str(), O_PATH | O_NOFOLLOW);
    if (fd < 0) return failWith(FileStep::kOpen, errno);
    struct stat entry;
    if (::fstat(fd, &entry) != 0) {
      const int error = errno;
      ::close(fd);
      return failWith(FileStep::kOpen, error);
    }
    if (S_ISLNK(entry.st_mode)) {
      if (++hops > 40) {
        ::close(fd);
        return failWith(FileStep::kOpen, ELOOP);
      }
      struct stat holder;
      if (entry.st_uid != caller &&
          (::fstat(dir, &holder) != 0 || entry.st_uid != holder.st_uid)) {
        ::close(fd);
        return failWith(FileStep::kForeignLink, 0);
      }
      // The link read through the descriptor its owner was checked on.
      std::string target(PATH_MAX, '\0');
      const ssize_t length = ::readlinkat(fd, "", &target[0], target.size());
      const int error = errno;
      ::close(fd);
      if (length <= 0) return failWith(FileStep::kOpen, length < 0 ? error : ENOENT);
      target.resize(static_cast<size_t>(length));
      if (entry.st_uid != caller) {
        steps.push_front({std::string(), true, entry.st_uid});
      }
      push(target, steps);
      continue;
    }
    if (names == 0) {
      // The last name: the file, in the folder held.
      ::close(fd);
      last = step.name;
      reached = true;
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) {
      ::close(fd);
      return failWith(FileStep::kOpen, ENOTDIR);
    }
    ::close(dir);
    dir = fd;
  }
  if (!reached) return failWith(FileStep::kNotRegular, EISDIR);
  // The folder as a descriptor that reads, syncs and renames in it.
  const int held = openAtRetrying(dir, ".", O_RDONLY | O_DIRECTORY);
  const int error = errno;
  ::close(dir);
  if (held < 0) return Outcome::fileFailed(FileStep::kOpen, error);
  closeQuietly(folder);
  folder = held;
  name = last;
  return Outcome::success();
}

// Opens the file and takes its lock (shared for a run that only reads),
// trying without blocking for up to the wait the settings allow. When
// another run renamed a new file over the name meanwhile, the new file is
// opened instead.
Outcome InputFile::State::openLocked(const LoadSettings& settings) {
  bool announced = false;
  const double deadline = monotonicSeconds() + settings.waitSeconds;
  for (int attempt = 0; attempt < kMaxReopens; ++attempt) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; O_NOFOLLOW: a
    // symlink put at the name since it was resolved is not followed.
    fd = openAtRetrying(folder, name.c_str(),
                        O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
      if (errno == ELOOP) return Outcome::fileFailed(FileStep::kChanged, 0);
      return Outcome::fileFailed(FileStep::kOpen, errno);
    }
    if (::fstat(fd, &info) != 0) {
      return Outcome::fileFailed(FileStep::kRead, errno);
    }
    if (!S_ISREG(info.st_mode)) {
      return Outcome::fileFailed(FileStep::kNotRegular, 0);
    }
    for (const uid_t owner : fileOwners) {
      const uid_t caller = ::geteuid();
      if (info.st_uid != owner && (caller == 0 || info.st_uid != caller)) {
        return Outcome::fileFailed(FileStep::kForeignLink, 0);
      }
    }
    const int how = (settings.shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int locked;
    for (;;) {
      locked = ::flock(fd, how);
      if (locked == 0 || (errno != EWOULDBLOCK && errno != EINTR)) break;
      if (errno == EINTR) continue;
      const double now = monotonicSeconds();
      if (now >= deadline) return Outcome::fileFailed(FileStep::kLockHeld, 0);
      if (!announced && settings.onWait != nullptr) {
        settings.onWait(settings.context, settings.waitSeconds);
      }
      announced = true;
      const double pause = std::min(0.02, deadline - now);
      struct timespec nap = {0, static_cast<long>(pause * 1e9)};
      ::nanosleep(&nap, nullptr);
    }
    // A file system without locks still gets edited, just without turns.
    if (::fstat(fd, &info) != 0) {
      return Outcome::fileFailed(FileStep::kRead, errno);
    }
    if (locked != 0) return Outcome::success();
    struct stat current;
    if (::fstatat(folder, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0) {
      return Outcome::fileFailed(FileStep::kChanged, errno);
    }
    if (sameFile(current, info)) return Outcome::success();
    closeQuietly(fd);
    fd = -1;
  }
  return Outcome::fileFailed(FileStep::kLock, 0);
}

// Reads from fd until end of file into `buffer`, for files that are not
// mapped. False when a read fails or the file turns out shorter than it was.
bool InputFile::State::readWhole() {
  size_t capacity = std::max<size_t>(static_cast<size_t>(info.st_size), 4096);
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[capacity]);
  if (!bytes) {
    errno = ENOMEM;
    return false;
  }
  size_t used = 0;
  for (;;) {
    if (used == capacity) {
      const size_t grown = capacity * 2;
      std::unique_ptr<char[]> larger(new (std::nothrow) char[grown]);
      if (!larger) {
        errno = ENOMEM;
        return false;
      }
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
  if (used < static_cast<size_t>(info.st_size)) {
    errno = EIO;  // cut short while we read it
    return false;
  }
  buffer = std::move(bytes);
  data = buffer.get();
  size = used;
  return true;
}

// A descriptor for writing the loaded file itself: reopened through our
// own descriptor, never by its name again (where /proc is missing, by name
// in the folder, refusing a symlink and checking it is the same file).
// Never blocks on a FIFO or device.
Outcome InputFile::State::openForWriting(int& writeFd) const {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  writeFd = openRetrying(self.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (writeFd >= 0) return Outcome::success();
  if (errno != ENOENT && errno != ENOTDIR) {
    return Outcome::fileFailed(FileStep::kOpenForWriting, errno);
  }
  writeFd = openAtRetrying(folder, name.c_str(),
                           O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (writeFd < 0) {
    return Outcome::fileFailed(errno == ELOOP || errno == ENXIO
                                   ? FileStep::kChanged
                                   : FileStep::kOpenForWriting,
                               errno == ELOOP || errno == ENXIO ? 0 : errno);
  }
  struct stat current;
  if (::fstat(writeFd, &current) != 0 || !sameFile(current, info)) {
    closeQuietly(writeFd);
    writeFd = -1;
    return Outcome::fileFailed(FileStep::kChanged, 0);
  }
  return Outcome::success();
}

InputFile::InputFile() = default;
InputFile::~InputFile() = default;

Outcome InputFile::load(const std::string& path, const LoadSettings& settings) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  if (path.empty()) {
    state_.reset();
    return Outcome::fileFailed(FileStep::kOpen, ENOENT);
  }
  Outcome opened = s.resolve();
  if (opened.ok()) opened = s.openLocked(settings);
  if (!opened.ok()) {
    state_.reset();
    return opened;
  }
  const size_t fileSize = static_cast<size_t>(s.info.st_size);
  // A sparse file is read, not mapped: populating a map of its holes would
  // fill them (on tmpfs, with real pages).
  const bool sparse =
      static_cast<unsigned long long>(s.info.st_blocks) * 512 < fileSize;
  bool loaded = false;
  if (fileSize > 0 && !sparse) {
    void* map = ::mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                       s.fd, 0);
    if (map != MAP_FAILED) {
      s.map = map;
      s.mapSize = fileSize;
      s.data = static_cast<const char*>(map);
      s.size = fileSize;
      guardMap(map, fileSize);
      loaded = true;
    }
  }
  if (!loaded && !s.readWhole()) {
    const int error = errno;
    state_.reset();
    return Outcome::fileFailed(FileStep::kRead, error);
  }
  return Outcome::success();
}

std::string_view InputFile::text() const {
  if (!state_) return {};
  return std::string_view(state_->data, state_->size);
}

std::string_view InputFile::bytes() const { return text(); }

void InputFile::unlock() {
  if (state_ && state_->fd >= 0) (void)::flock(state_->fd, LOCK_UN);
}

Outcome InputFile::verify() const {
  if (state_ && state_->cutShort()) {
    return Outcome::fileFailed(FileStep::kChanged, 0);
  }
  return Outcome::success();
}

// Gives `to` every extended attribute of `from` (the POSIX ACL, user.*,
// security.* and trusted.* as far as the system shows them) and removes any
// that `from` lacks (an ACL inherited from the folder, say). False when one
// cannot be read or set; a file system without them has nothing to copy.
bool copyAttributes(int from, int to) {
  auto listOf = [](int fd, std::string& names) {
    for (;;) {
      const ssize_t size = ::flistxattr(fd, nullptr, 0);
      if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
      names.resize(static_cast<size_t>(size));
      if (size == 0) return true;
      const ssize_t got = ::flistxattr(fd, &names[0], names.size());
      if (got >= 0) {
        names.resize(static_cast<size_t>(got));
        return true;
      }
      if (errno != ERANGE) return false;
    }
  };
  std::string names;
  if (!listOf(from, names)) return false;
  std::string value;
  for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    ssize_t got;
    do {
      const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
      if (size < 0) return false;
      value.resize(static_cast<size_t>(size) + 1);
      got = ::fgetxattr(from, name, &value[0], value.size());
    } while (got < 0 && errno == ERANGE);
    if (got < 0) return false;
    if (::fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0) != 0) {
      return false;
    }
  }
  std::string extra;
  if (!listOf(to, extra)) return false;
  for (size_t at = 0; at < extra.size(); at += std::strlen(&extra[at]) + 1) {
    const std::string name(&extra[at]);
    bool inOriginal = false;
    for (size_t k = 0; k < names.size(); k += std::strlen(&names[k]) + 1) {
      inOriginal = inOriginal || name == &names[k];
    }
    if (!inOriginal && ::fremovexattr(to, name.c_str()) != 0) return false;
  }
  return true;
}

// Writes `parts` into a new file beside the original and renames it over
// the original's name, all relative to the folder opened at load. The new
// file is nameless until complete where the system allows (else it has a
// random name from the start, owned by us and 0600); it gets the original's
// owner, then its ACL and attributes, then its mode, so that at no moment
// can anyone open it who cannot open the original. kNotAllowed when the
// folder takes no new file or the new file cannot be given the original's
// owner, group or attributes (the caller then rewrites in place); kFailed
// (with `outcome` set, and no new file left behind) on any other failure.
Created InputFile::State::writeReplacement(
    const std::vector<std::string_view>& parts, Outcome& outcome) {
  bool anonymous = false;
#ifdef O_TMPFILE
  anonymous = haveProcFds();
#endif
  for (int round = 0; round < 2; ++round, anonymous = false) {
    std::string temporary;
    int out = -1;
#ifdef O_TMPFILE
    if (anonymous) {
      out = openAtRetrying(folder, ".", O_TMPFILE | O_WRONLY, 0600);
      if (out < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
          return Created::kNotAllowed;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL &&
            errno != ENOENT) {
          outcome = Outcome::fileFailed(FileStep::kCreate, errno);
          return Created::kFailed;
        }
        continue;
      }
    }
#endif
    if (!anonymous) {
      // Random names: another user cannot have them ready, and one that is
      // taken is tried again with another.
      for (int tries = 0; tries < 10000 && out < 0; ++tries) {
        temporary = temporaryName(name);
        out = openAtRetrying(
            folder, temporary.c_str(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW, 0600);
        if (out < 0 && errno != EEXIST) break;
      }
      if (out < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
          return Created::kNotAllowed;
        }
        outcome = Outcome::fileFailed(FileStep::kCreate, errno);
        return Created::kFailed;
      }
    }

    auto discard = [&](Created created) {
      closeQuietly(out);
      if (!temporary.empty()) (void)::unlinkat(folder, temporary.c_str(), 0);
      return created;
    };
    if (!writeAll(out, parts)) {
      outcome = Outcome::fileFailed(FileStep::kWrite, errno);
      return discard(Created::kFailed);
    }
    // Owner and group first (while the file is 0600, and before any file
    // capability, which a change of owner would clear), then the ACL and
    // the other attributes, then the mode with its set-id bits. What
    // cannot be given makes the caller rewrite in place, which keeps all.
    if (::fchown(out, info.st_uid, info.st_gid) != 0) {
      if (errno == EPERM) return discard(Created::kNotAllowed);
      outcome = Outcome::fileFailed(FileStep::kMetadata, errno);
      return discard(Created::kFailed);
    }
    if (!copyAttributes(fd, out)) return discard(Created::kNotAllowed);
    if (::fchmod(out, info.st_mode & 07777) != 0) {
      outcome = Outcome::fileFailed(FileStep::kMetadata, errno);
      return discard(Created::kFailed);
    }
    if (!syncRetrying(out)) {
      outcome = Outcome::fileFailed(FileStep::kSync, errno);
      return discard(Created::kFailed);
    }
    if (anonymous) {
      const std::string self = "/proc/self/fd/" + std::to_string(out);
      int linked = -1;
      for (int tries = 0; tries < 10000; ++tries) {
        temporary = temporaryName(name);
        linked = ::linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(),
                          AT_SYMLINK_FOLLOW);
        if (linked == 0 || errno != EEXIST) break;
      }
      if (linked != 0) {
        const int error = errno;
        temporary.clear();
        discard(Created::kFailed);
        // /proc went away under us: make a named file after all.
        if (error == ENOENT || error == EPERM || error == EACCES ||
            error == EOPNOTSUPP) {
          continue;
        }
        outcome = Outcome::fileFailed(FileStep::kCreate, error);
        return Created::kFailed;
      }
    }
    if (::close(out) != 0) {
      out = -1;
      outcome = Outcome::fileFailed(FileStep::kWrite, errno);
      return discard(Created::kFailed);
    }
    out = -1;
    // The last moment to notice that another program changed the file under
    // us (its size, or its modification or change time): then what we
    // wrote is not an edit of its content, and theirs stays.
    struct stat now;
    if (cutShort() || ::fstat(fd, &now) != 0 || !sameTimes(now, info)) {
      outcome = Outcome::fileFailed(FileStep::kChanged, 0);
      return discard(Created::kFailed);
    }
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
      outcome = Outcome::fileFailed(FileStep::kReplace, errno);
      return discard(Created::kFailed);
    }
    (void)syncRetrying(folder);
    return Created::kOk;
  }
  outcome = Outcome::fileFailed(FileStep::kCreate, 0);
  return Created::kFailed;
}

// Rewrites the file through `writeFd` from `begin` on and cuts it to its new
// length. Works from private copies only, never from a map of this file. On
// failure puts the original bytes back as far as the system lets it. What
// the kernel strips on a write (set-id bits, a file capability) is put back.
Outcome InputFile::State::writeInPlace(int writeFd, size_t begin,
                                       std::string_view replacement,
                                       size_t end) {
  const size_t oldSize = size;
  std::string_view oldRest(data + begin, size - begin);
  std::unique_ptr<char[]> copy;
  if (map != nullptr) {
    copy.reset(new (std::nothrow) char[oldRest.size() + 1]);
    if (!copy) return Outcome::fileFailed(FileStep::kTooLarge, ENOMEM);
    std::memcpy(copy.get(), oldRest.data(), oldRest.size());
    oldRest = std::string_view(copy.get(), oldRest.size());
  }
  if (cutShort()) return Outcome::fileFailed(FileStep::kChanged, 0);
  const std::string_view tail = oldRest.substr(end - begin);
  const size_t newSize = begin + replacement.size() + tail.size();
  std::string capability;
  {
    const ssize_t length = ::fgetxattr(fd, "security.capability", nullptr, 0);
    if (length > 0) {
      capability.resize(static_cast<size_t>(length));
      const ssize_t got = ::fgetxattr(fd, "security.capability", &capability[0],
                                      capability.size());
      capability.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
  }
  auto restorePrivileges = [&]() {
    struct stat now;
    if (::fstat(writeFd, &now) == 0 &&
        (now.st_mode & 07777) != (info.st_mode & 07777)) {
      (void)::fchmod(writeFd, info.st_mode & 07777);
    }
    if (!capability.empty() &&
        ::fgetxattr(writeFd, "security.capability", nullptr, 0) < 0) {
      (void)::fsetxattr(writeFd, "security.capability", capability.data(),
                        capability.size(), 0);
    }
  };

  Outcome outcome;
  outcome.inPlace = true;
  if (newSize > oldSize && !reserveSpace(writeFd, oldSize, newSize)) {
    outcome = Outcome::fileFailed(FileStep::kReserve, errno);
    outcome.inPlace = true;
    (void)truncateRetrying(writeFd, static_cast<off_t>(oldSize));
    return outcome;
  }
  FileStep step = FileStep::kWrite;
  if (writeAll(writeFd, {replacement, tail}, static_cast<off_t>(begin))) {
    step = FileStep::kTruncate;
    if (truncateRetrying(writeFd, static_cast<off_t>(newSize))) {
      step = FileStep::kSync;
      restorePrivileges();
      if (syncRetrying(writeFd)) return Outcome::success();
    }
  }
  outcome = Outcome::fileFailed(step, errno);
  outcome.inPlace = true;
  outcome.restored = writeAll(writeFd, {oldRest}, static_cast<off_t>(begin)) &&
                     truncateRetrying(writeFd, static_cast<off_t>(oldSize)) &&
                     syncRetrying(writeFd);
  restorePrivileges();
  return outcome;
}

// Saves `parts` (the whole new content): by a new file renamed over the
// original, or, where that cannot keep everything, in place through
// `inPlace(writeFd)`.
template <typename InPlace>
Outcome InputFile::State::save(const std::vector<std::string_view>& parts,
                               InPlace inPlace) {
  if (cutShort()) return Outcome::fileFailed(FileStep::kChanged, 0);
  // The user must be allowed to write the file itself, not just the folder.
  int writeFd = -1;
  Outcome opened = openForWriting(writeFd);
  if (!opened.ok()) return opened;
  Outcome outcome;
  Created created = Created::kNotAllowed;
  if (info.st_nlink <= 1) created = writeReplacement(parts, outcome);
  if (created == Created::kNotAllowed) outcome = inPlace(writeFd);
  // Whatever close says, the content was already synced (or restored).
  closeQuietly(writeFd);
  return outcome;
}

Outcome InputFile::replaceSpan(size_t begin, std::string_view replacement,
                               size_t end) {
  if (!state_) return Outcome::fileFailed(FileStep::kNone, 0);
  State& s = *state_;
  if (begin > end || end > s.size) {
    return Outcome::fileFailed(FileStep::kNone, 0);
  }
  if (replacement.size() > static_cast<size_t>(PTRDIFF_MAX) - s.size) {
    return Outcome::fileFailed(FileStep::kTooLarge, 0);
  }
  const std::string_view whole(s.data, s.size);
  return s.save({whole.substr(0, begin), replacement, whole.substr(end)},
                [&](int writeFd) {
                  return s.writeInPlace(writeFd, begin, replacement, end);
                });
}

Outcome InputFile::replaceSpans(const std::vector<Splice>& spans) {
  if (!state_) return Outcome::fileFailed(FileStep::kNone, 0);
  if (spans.empty()) return replaceSpan(0, {}, 0);
  if (spans.size() == 1) {
    return replaceSpan(spans[0].begin, spans[0].text, spans[0].end);
  }
  State& s = *state_;
  const std::string_view whole(s.data, s.size);
  std::vector<std::string_view> parts;
  if (!splicedPieces(whole, spans, parts)) {
    return Outcome::fileFailed(FileStep::kNone, 0);
  }
  return s.save(parts, [&](int writeFd) {
    // In place: one stretch from the first change to the last, built alone.
    std::string middle;
    middle.reserve(
        splicedLength(spans.back().end - spans.front().begin, spans));
    appendSpliced(whole, spans.front().begin, spans.back().end, spans.data(),
                  spans.data() + spans.size(), middle);
    return s.writeInPlace(writeFd, spans.front().begin, middle,
                          spans.back().end);
  });
}

Outcome InputFile::checkWritable() const {
  if (!state_) return Outcome::fileFailed(FileStep::kNone, 0);
  int fd = -1;
  Outcome opened = state_->openForWriting(fd);
  closeQuietly(fd);
  return opened;
}

Outcome InputFile::replaceBytes(std::string_view content) {
  if (!state_) return Outcome::fileFailed(FileStep::kNone, 0);
  return replaceSpan(0, content, state_->size);
}

bool encodeInCodePage(unsigned, std::string_view, std::string&) {
  return false;
}

unsigned ansiCodePage() { return 0; }

std::string systemErrorText(int error) { return std::strerror(error); }

}  // namespace tagsplice
