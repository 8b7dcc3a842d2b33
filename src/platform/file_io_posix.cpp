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
#ifdef __linux__
#include <linux/fs.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "file_io.h"
#include "file_metadata_posix.h"
#include "system_calls.h"

namespace tagsplice {
namespace {

// Holds back the signals that end a process by default when asked from the
// terminal or by another program (SIGTERM, SIGINT, SIGHUP, SIGQUIT) while
// it lives, so that such a signal never ends a run between the in-place
// write of the new text and the cut of the old tail: it is delivered, and
// ends the run, once the file holds one whole content again. A failure to
// block them leaves the run as it would be without.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      sigaddset(&ending, number);
    }
    held_ = ::sigprocmask(SIG_BLOCK, &ending, &before_) == 0;
  }
  ~SignalsHeld() {
    if (held_) (void)::sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
  bool held_ = false;
};

// Every system call from opening the input on goes through this table.
SystemCalls& os() { return systemCalls(); }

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
    fd = os().open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void closeQuietly(int fd) {
  if (fd >= 0) os().close(fd);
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
                                ? os().writev(fd, &iov[first], count)
                                : os().pwritev(fd, &iov[first], count, offset);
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
    result = os().fsync(fd);
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

bool truncateRetrying(int fd, off_t length) {
  int result;
  do {
    result = os().ftruncate(fd, length);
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
    kept = os().fallocate(fd, FALLOC_FL_KEEP_SIZE, from, length);
  } while (kept != 0 && errno == EINTR);
  if (kept == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
#endif
  int reserved;
  do {
    reserved = os().posixFallocate(fd, from, length);
  } while (reserved == EINTR);
  return reserved == 0;
}

int openAtRetrying(int folder, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = os().openAt(folder, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A fresh name for a new file beside `base`, from the system's random
// source, so that no one can guess it ahead.
std::string temporaryName(const std::string& base) {
  unsigned char random[8] = {};
  size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = os().getRandom(random + got, sizeof random - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No random source: the clock and the process still differ per run.
      struct timespec now = {};
      os().clockGettime(CLOCK_REALTIME, &now);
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
bool haveProcFds() { return os().access("/proc/self/fd", X_OK) == 0; }

double monotonicSeconds() {
  struct timespec now = {};
  os().clockGettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

bool sameTimes(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// What is left of a path to walk: names, "/" (start again at the root) and
// checks of who owns what the link before them led to.
struct WalkStep {
  std::string name;
  bool check = false;
  uid_t owner = 0;  // the link's owner, for a check
};
struct PathWalk {
  std::deque<WalkStep> steps;
  size_t names = 0;  // names among `steps`

  // Puts the components of `text` (a path or a link's target) before the
  // steps left.
  void push(const std::string& text) {
    std::deque<WalkStep> parts;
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
    steps.insert(steps.begin(), parts.begin(), parts.end());
  }
};

// Follows the symlink opened as `fd` (described by `entry`) in the folder
// `dir`, closing `fd`: its target goes before the steps left, after a check
// of its owner when that is not `caller`. Fails past 40 links (`hops`
// counts them), for another user's link in a folder not its owner's, and
// when the link cannot be read.
Outcome followLink(PathWalk& walk, int dir, int fd, const struct stat& entry,
                   uid_t caller, int& hops) {
  if (++hops > 40) {
    os().close(fd);
    return Outcome::fileFailed(FileStep::kOpen, ELOOP);
  }
  struct stat holder;
  if (entry.st_uid != caller &&
      (os().fstat(dir, &holder) != 0 || entry.st_uid != holder.st_uid)) {
    os().close(fd);
    return Outcome::fileFailed(FileStep::kForeignLink, 0);
  }
  // The link read through the descriptor its owner was checked on.
  std::string target(PATH_MAX, '\0');
  const ssize_t length = os().readLinkAt(fd, "", &target[0], target.size());
  const int error = errno;
  os().close(fd);
  if (length <= 0) {
    return Outcome::fileFailed(FileStep::kOpen, length < 0 ? error : ENOENT);
  }
  target.resize(static_cast<size_t>(length));
  if (entry.st_uid != caller) {
    walk.steps.push_front({std::string(), true, entry.st_uid});
  }
  walk.push(target);
  return Outcome::success();
}

// Outcome of making the new file. kTryNamed: the system makes no nameless
// file here, or cannot name one; a named file is made instead.
enum class Created { kOk, kNotAllowed, kFailed, kTryNamed };

// The new file beside the original, while it is written: its descriptor,
// and its name in the folder (empty while it has none).
struct NewFile {
  int fd = -1;
  std::string name;
  bool anonymous = false;  // made nameless, to be linked in when complete
};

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
  // The head of a large file copied into the nameless new file on a thread
  // of its own while the run plans its edits (see startCopy).
  struct HeadCopy {
    NewFile file;
    std::thread writer;
    std::atomic<bool> stop{false};
    std::atomic<size_t> copied{0};  // bytes at the start in place
    std::atomic<bool> failed{false};
  };
  std::unique_ptr<HeadCopy> head;

  ~State() {
    endCopy();
    if (head) closeQuietly(head->file.fd);
    if (map != nullptr) {
      unguardMap(map);
      os().munmap(map, mapSize);
    }
    closeQuietly(fd);
    closeQuietly(folder);
  }

  // Whether another program cut the file short while we read its map.
  bool cutShort() const { return map != nullptr && mapCutShort != 0; }

  Outcome resolve();
  Outcome walkPath(PathWalk& walk, int& dir, std::string& last);
  Outcome openLocked(const LoadSettings& settings);
  bool readWhole();
  Outcome openForWriting(int& writeFd) const;
  Created writeReplacement(const std::vector<std::string_view>& parts,
                           Outcome& outcome);
  Created createNewFile(bool anonymous, NewFile& out, Outcome& outcome) const;
  Created fillNewFile(const NewFile& out,
                      const std::vector<std::string_view>& parts,
                      Outcome& outcome, size_t kept = 0,
                      size_t written = 0) const;
  void copyHead();
  size_t endCopy();
  Created nameNewFile(NewFile& out, Outcome& outcome) const;
  Created replaceWithNewFile(NewFile& out, Outcome& outcome);
  Created keepExchanged(NewFile& out, Outcome& outcome);
  void discardNewFile(NewFile& out) const;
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
  if (path.back() == '/')
    return Outcome::fileFailed(FileStep::kNotRegular, EISDIR);
  PathWalk walk;
  walk.push(path);
  int dir = openRetrying(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY);
  if (dir < 0) return Outcome::fileFailed(FileStep::kOpen, errno);
  std::string last;  // the file's name in `dir`, once reached
  const Outcome walked = walkPath(walk, dir, last);
  if (!walked.ok()) {
    os().close(dir);
    return walked;
  }
  // The folder as a descriptor that reads, syncs and renames in it.
  const int held = openAtRetrying(dir, ".", O_RDONLY | O_DIRECTORY);
  const int error = errno;
  os().close(dir);
  if (held < 0) return Outcome::fileFailed(FileStep::kOpen, error);
  closeQuietly(folder);
  folder = held;
  name = last;
  return Outcome::success();
}

// Walks the steps of `walk` from the folder `dir` (which it moves along,
// closing each folder it leaves) until `last`, the final name, stands in
// it. Fails when a component is missing, not a folder, or a link that may
// not be followed; `dir` is then still open.
Outcome InputFile::State::walkPath(PathWalk& walk, int& dir,
                                   std::string& last) {
  const uid_t caller = ::geteuid();
  bool reached = false;
  for (int hops = 0; !walk.steps.empty();) {
    const WalkStep step = walk.steps.front();
    walk.steps.pop_front();
    if (step.check) {
      if (reached) {
        // The file itself: its owner is checked once it is open.
        fileOwners.push_back(step.owner);
        continue;
      }
      struct stat folderInfo;
      if (os().fstat(dir, &folderInfo) != 0) {
        return Outcome::fileFailed(FileStep::kOpen, errno);
      }
      if (folderInfo.st_uid != step.owner &&
          (caller == 0 || folderInfo.st_uid != caller)) {
        return Outcome::fileFailed(FileStep::kForeignLink, 0);
      }
      continue;
    }
    if (step.name == "/") {
      const int root = openRetrying("/", O_PATH | O_DIRECTORY);
      if (root < 0) return Outcome::fileFailed(FileStep::kOpen, errno);
      os().close(dir);
      dir = root;
      continue;
    }
    --walk.names;
    if (reached) return Outcome::fileFailed(FileStep::kOpen, ENOTDIR);
    if (step.name == "." && walk.names > 0) continue;
    const int fd = openAtRetrying(dir, step.name.c_str(), O_PATH | O_NOFOLLOW);
    if (fd < 0) return Outcome::fileFailed(FileStep::kOpen, errno);
    struct stat entry;
    if (os().fstat(fd, &entry) != 0) {
      const int error = errno;
      os().close(fd);
      return Outcome::fileFailed(FileStep::kOpen, error);
    }
    if (S_ISLNK(entry.st_mode)) {
      const Outcome followed = followLink(walk, dir, fd, entry, caller, hops);
      if (!followed.ok()) return followed;
      continue;
    }
    if (walk.names == 0) {
      // The last name: the file, in the folder held.
      os().close(fd);
      last = step.name;
      reached = true;
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) {
      os().close(fd);
      return Outcome::fileFailed(FileStep::kOpen, ENOTDIR);
    }
    os().close(dir);
    dir = fd;
  }
  if (!reached) return Outcome::fileFailed(FileStep::kNotRegular, EISDIR);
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
    if (os().fstat(fd, &info) != 0) {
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
      locked = os().flock(fd, how);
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
      os().nanosleep(&nap, nullptr);
    }
    // A file system without locks still gets edited, just without turns.
    if (os().fstat(fd, &info) != 0) {
      return Outcome::fileFailed(FileStep::kRead, errno);
    }
    if (locked != 0) return Outcome::success();
    struct stat current;
    if (os().fstatAt(folder, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) !=
        0) {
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
    const ssize_t got = os().pread(fd, bytes.get() + used, capacity - used,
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
  if (os().fstat(writeFd, &current) != 0 || !sameFile(current, info)) {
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
    void* map = os().mmap(nullptr, fileSize, PROT_READ,
                          MAP_PRIVATE | MAP_POPULATE, s.fd, 0);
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
  if (state_ && state_->fd >= 0) (void)os().flock(state_->fd, LOCK_UN);
}

Outcome InputFile::verify() const {
  if (state_ && state_->cutShort()) {
    return Outcome::fileFailed(FileStep::kChanged, 0);
  }
  return Outcome::success();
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
  // What the head copy put in place, as far as the content starts with the
  // original's bytes.
  const size_t written = endCopy();
  if (head && head->failed) {
    // What a failed copy holds of the disk goes before the save makes its own.
    closeQuietly(head->file.fd);
    head->file.fd = -1;
  }
  size_t kept = 0;
  if (head && !head->failed && !parts.empty() && parts[0].data() == data) {
    kept = std::min(written, parts[0].size());
  }
  for (int round = 0; round < 2; ++round, anonymous = false) {
    NewFile out;
    Created created;
    size_t stale = 0;  // bytes in the new file already
    if (round == 0 && head && !head->failed) {
      std::swap(out, head->file);  // made at the start, nameless
      stale = written;
      created = Created::kOk;
    } else {
      kept = 0;
      created = createNewFile(anonymous, out, outcome);
    }
    if (created == Created::kTryNamed) continue;
    if (created != Created::kOk) return created;
    created = fillNewFile(out, parts, outcome, kept, stale);
    if (created == Created::kOk && out.anonymous) {
      created = nameNewFile(out, outcome);
    }
    if (created == Created::kOk) created = replaceWithNewFile(out, outcome);
    if (created == Created::kOk) return created;
    discardNewFile(out);
    if (created != Created::kTryNamed) return created;
  }
  outcome = Outcome::fileFailed(FileStep::kCreate, 0);
  return Created::kFailed;
}

// Makes the new file in the folder: nameless when `anonymous` (kTryNamed
// when the system makes none there), else with a fresh random name, 0600.
// kNotAllowed when the folder takes no new file.
Created InputFile::State::createNewFile(bool anonymous, NewFile& out,
                                        Outcome& outcome) const {
#ifdef O_TMPFILE
  if (anonymous) {
    out.fd = openAtRetrying(folder, ".", O_TMPFILE | O_WRONLY, 0600);
    if (out.fd >= 0) {
      out.anonymous = true;
      return Created::kOk;
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
      return Created::kNotAllowed;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL &&
        errno != ENOENT) {
      outcome = Outcome::fileFailed(FileStep::kCreate, errno);
      return Created::kFailed;
    }
    return Created::kTryNamed;
  }
#else
  (void)anonymous;
#endif
  // Random names: another user cannot have them ready, and one that is
  // taken is tried again with another.
  for (int tries = 0; tries < 10000 && out.fd < 0; ++tries) {
    out.name = temporaryName(name);
    out.fd = openAtRetrying(folder, out.name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW,
                            0600);
    if (out.fd < 0 && errno != EEXIST) break;
  }
  if (out.fd >= 0) return Created::kOk;
  out.name.clear();
  if (errno == EACCES || errno == EPERM || errno == EROFS) {
    return Created::kNotAllowed;
  }
  outcome = Outcome::fileFailed(FileStep::kCreate, errno);
  return Created::kFailed;
}

// Writes `parts` into the new file, gives it the original's owner, group,
// attributes and mode, and flushes it. kNotAllowed when the owner or the
// attributes cannot be given.
Created InputFile::State::fillNewFile(
    const NewFile& out, const std::vector<std::string_view>& parts,
    Outcome& outcome, size_t kept, size_t written) const {
  // The first `kept` bytes stand in the file already (of `written` the head
  // copy wrote): the rest goes after them (over what else it wrote), and
  // what it wrote past the new end is cut off.
  std::vector<std::string_view> rest = parts;
  size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  if (kept > 0) rest[0] = rest[0].substr(kept);
  if (!writeAll(out.fd, rest, written > 0 ? static_cast<off_t>(kept) : -1) ||
      (written > total &&
       !truncateRetrying(out.fd, static_cast<off_t>(total)))) {
    outcome = Outcome::fileFailed(FileStep::kWrite, errno);
    return Created::kFailed;
  }
  // Owner and group first (while the file is 0600, and before any file
  // capability, which a change of owner would clear), then the ACL and
  // the other attributes, then the mode with its set-id bits. What
  // cannot be given makes the caller rewrite in place, which keeps all.
  if (os().fchown(out.fd, info.st_uid, info.st_gid) != 0) {
    if (errno == EPERM) return Created::kNotAllowed;
    outcome = Outcome::fileFailed(FileStep::kMetadata, errno);
    return Created::kFailed;
  }
  if (!copyAttributes(fd, out.fd) || !copyInodeFlags(fd, out.fd)) {
    return Created::kNotAllowed;
  }
  if (os().fchmod(out.fd, info.st_mode & 07777) != 0) {
    outcome = Outcome::fileFailed(FileStep::kMetadata, errno);
    return Created::kFailed;
  }
  if (!syncRetrying(out.fd)) {
    outcome = Outcome::fileFailed(FileStep::kSync, errno);
    return Created::kFailed;
  }
  return Created::kOk;
}

// Gives the complete nameless file a fresh random name in the folder,
// through /proc. kTryNamed when /proc cannot link it after all.
Created InputFile::State::nameNewFile(NewFile& out, Outcome& outcome) const {
  const std::string self = "/proc/self/fd/" + std::to_string(out.fd);
  int linked = -1;
  for (int tries = 0; tries < 10000; ++tries) {
    out.name = temporaryName(name);
    linked = os().linkAt(AT_FDCWD, self.c_str(), folder, out.name.c_str(),
                         AT_SYMLINK_FOLLOW);
    if (linked == 0 || errno != EEXIST) break;
  }
  if (linked == 0) return Created::kOk;
  const int error = errno;
  out.name.clear();
  // /proc went away under us: make a named file after all.
  if (error == ENOENT || error == EPERM || error == EACCES ||
      error == EOPNOTSUPP) {
    return Created::kTryNamed;
  }
  outcome = Outcome::fileFailed(FileStep::kCreate, error);
  return Created::kFailed;
}

// Closes the complete new file and renames it over the original, unless
// another program changed the original meanwhile; then flushes the folder.
Created InputFile::State::replaceWithNewFile(NewFile& out, Outcome& outcome) {
  const int written = out.fd;
  out.fd = -1;
  if (os().close(written) != 0) {
    outcome = Outcome::fileFailed(FileStep::kWrite, errno);
    return Created::kFailed;
  }
  // The last moment to notice that another program changed the file under
  // us (its size, or its modification or change time): then what we
  // wrote is not an edit of its content, and theirs stays.
  struct stat now;
  if (cutShort() || os().fstat(fd, &now) != 0 || !sameTimes(now, info)) {
    outcome = Outcome::fileFailed(FileStep::kChanged, 0);
    return Created::kFailed;
  }
  if (os().renameAt(folder, out.name.c_str(), folder, name.c_str(),
                    RENAME_EXCHANGE) == 0) {
    return keepExchanged(out, outcome);
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    outcome = Outcome::fileFailed(FileStep::kReplace, errno);
    return Created::kFailed;
  }
  // A file system that cannot exchange two names: renamed over.
  if (os().renameAt(folder, out.name.c_str(), folder, name.c_str(), 0) != 0) {
    outcome = Outcome::fileFailed(FileStep::kReplace, errno);
    return Created::kFailed;
  }
  out.name.clear();
  (void)syncRetrying(folder);
  return Created::kOk;
}

// The new file and the original have just swapped names. A change another
// program made to the original up to the swap is seen now (its size or its
// modification time; the swap itself changes the change time): the names
// are swapped back, and the original stays with their change. Otherwise
// the original, under the new file's old name, goes.
Created InputFile::State::keepExchanged(NewFile& out, Outcome& outcome) {
  struct stat now;
  if (cutShort() || os().fstat(fd, &now) != 0 ||
      now.st_size != info.st_size ||
      now.st_mtim.tv_sec != info.st_mtim.tv_sec ||
      now.st_mtim.tv_nsec != info.st_mtim.tv_nsec) {
    if (os().renameAt(folder, out.name.c_str(), folder, name.c_str(),
                      RENAME_EXCHANGE) == 0) {
      outcome = Outcome::fileFailed(FileStep::kChanged, 0);
      return Created::kFailed;
    }
    // Cannot swap back: their version stays beside the file, under the
    // name the new file had.
    outcome = Outcome::fileFailed(FileStep::kChanged, 0);
    out.name.clear();
    return Created::kFailed;
  }
  // Once more on a failure, so that the old content is not left beside.
  if (os().unlinkAt(folder, out.name.c_str(), 0) != 0) {
    (void)os().unlinkAt(folder, out.name.c_str(), 0);
  }
  out.name.clear();
  (void)syncRetrying(folder);
  return Created::kOk;
}

// Closes the new file, if still open, and removes its name, if it has one.
void InputFile::State::discardNewFile(NewFile& out) const {
  closeQuietly(out.fd);
  out.fd = -1;
  if (!out.name.empty()) (void)os().unlinkAt(folder, out.name.c_str(), 0);
  out.name.clear();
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
  // In place, nothing else tells that another program changed the file
  // since it was loaded (its size, or its modification or change time):
  // what we would write is then no edit of what it holds, and theirs stays.
  struct stat now;
  if (os().fstat(writeFd, &now) != 0 || !sameTimes(now, info)) {
    return Outcome::fileFailed(FileStep::kChanged, 0);
  }
  if (losesSetGroupId(info)) {
    return Outcome::fileFailed(FileStep::kSetGroupId, 0);
  }
  const std::string_view tail = oldRest.substr(end - begin);
  const size_t newSize = begin + replacement.size() + tail.size();
  std::string capability;
  {
    const ssize_t length =
        os().fgetxattr(fd, "security.capability", nullptr, 0);
    if (length > 0) {
      capability.resize(static_cast<size_t>(length));
      const ssize_t got = os().fgetxattr(fd, "security.capability",
                                         &capability[0], capability.size());
      capability.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
  }
  auto restorePrivileges = [&]() {
    struct stat now;
    if (os().fstat(writeFd, &now) == 0 &&
        (now.st_mode & 07777) != (info.st_mode & 07777)) {
      (void)os().fchmod(writeFd, info.st_mode & 07777);
    }
    if (!capability.empty() &&
        os().fgetxattr(writeFd, "security.capability", nullptr, 0) < 0) {
      (void)os().fsetxattr(writeFd, "security.capability", capability.data(),
                           capability.size(), 0);
    }
  };

  Outcome outcome;
  if (newSize > oldSize && !reserveSpace(writeFd, oldSize, newSize)) {
    outcome = Outcome::fileFailed(FileStep::kReserve, errno);
    outcome.get<FileFacts>()->inPlace = true;
    (void)truncateRetrying(writeFd, static_cast<off_t>(oldSize));
    return outcome;
  }
  // From the first byte written until the file holds one whole content.
  const SignalsHeld held;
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
  outcome.get<FileFacts>()->inPlace = true;
  outcome.get<FileFacts>()->restored =
      writeAll(writeFd, {oldRest}, static_cast<off_t>(begin)) &&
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

// The head copy's thread: the loaded bytes into the new file, a few MiB at
// a time, until all are there, a write fails, or the save stops it.
void InputFile::State::copyHead() {
  constexpr size_t kStretch = size_t{4} << 20;
  HeadCopy& h = *head;
  size_t at = 0;
  while (at < size && !h.stop.load(std::memory_order_relaxed)) {
    const size_t length = std::min(kStretch, size - at);
    if (!writeAll(h.file.fd, {std::string_view(data + at, length)},
                  static_cast<off_t>(at))) {
      h.failed = true;
      return;
    }
    at += length;
    h.copied.store(at, std::memory_order_release);
  }
}

// Stops the head copy and waits for it; returns how many bytes from the
// start it put in place (0 with none).
size_t InputFile::State::endCopy() {
  if (!head) return 0;
  head->stop = true;
  if (head->writer.joinable()) head->writer.join();
  return head->copied.load(std::memory_order_acquire);
}

void InputFile::startCopy() {
  if (!state_) return;
  State& s = *state_;
#ifdef O_TMPFILE
  constexpr size_t kLarge = size_t{8} << 20;
  if (s.head || s.size < kLarge || s.info.st_nlink > 1 || s.cutShort() ||
      std::thread::hardware_concurrency() < 2 || !haveProcFds()) {
    return;
  }
  auto head = std::make_unique<State::HeadCopy>();
  Outcome outcome;
  if (s.createNewFile(true, head->file, outcome) != Created::kOk) {
    closeQuietly(head->file.fd);
    return;
  }
  s.head = std::move(head);
  try {
    s.head->writer = std::thread([&s] { s.copyHead(); });
  } catch (const std::system_error&) {
    s.head->failed = true;  // the save makes its own
  }
#endif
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
