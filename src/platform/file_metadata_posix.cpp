#include "file_metadata_posix.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <cstring>
#include <string>
#include <vector>

#include "system_calls.h"

namespace tagsplice {

// Whether a write by this process clears the file's set-group-id bit for
// good: the kernel drops it on a write by one who is not a member of the
// file's group (without the privilege to keep it, which root has), and does
// not let such a user set it again.
bool losesSetGroupId(const struct stat& info) {
  if ((info.st_mode & S_ISGID) == 0 || (info.st_mode & S_IXGRP) == 0) {
    return false;
  }
  if (::geteuid() == 0 || ::getegid() == info.st_gid) return false;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return true;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int k = 0; k < got; ++k) {
    if (groups[static_cast<size_t>(k)] == info.st_gid) return false;
  }
  return true;
}

// Gives `to` every extended attribute of `from` (the POSIX ACL, user.*,
// security.* and trusted.* as far as the system shows them) and removes any
// that `from` lacks (an ACL inherited from the folder, say). False when one
// cannot be read or set; a file system without them has nothing to copy.
bool copyAttributes(int from, int to) {
  auto listOf = [](int fd, std::string& names) {
    for (;;) {
      const ssize_t size = systemCalls().flistxattr(fd, nullptr, 0);
      if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
      names.resize(static_cast<size_t>(size));
      if (size == 0) return true;
      const ssize_t got = systemCalls().flistxattr(fd, &names[0], names.size());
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
      const ssize_t size = systemCalls().fgetxattr(from, name, nullptr, 0);
      if (size < 0) return false;
      value.resize(static_cast<size_t>(size) + 1);
      got = systemCalls().fgetxattr(from, name, &value[0], value.size());
    } while (got < 0 && errno == ERANGE);
    if (got < 0) return false;
    if (systemCalls().fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0) !=
        0) {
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
    if (!inOriginal && systemCalls().fremovexattr(to, name.c_str()) != 0) return false;
  }
  return true;
}

// Gives the new file `to` the inode flags of `from` that a file's owner may
// set (chattr's d, A, S, s, u, c, t, C: the others are the file system's
// own, or need privileges the save never needs otherwise). False when they
// cannot be given (the caller then rewrites in place, which keeps them);
// true where the file system has no such flags.
bool copyInodeFlags(int from, int to) {
#ifdef FS_IOC_GETFLAGS
  constexpr int kOwnersFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL |
                               FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                               FS_NOTAIL_FL | FS_NOCOW_FL;
  int original = 0, made = 0;
  if (systemCalls().getInodeFlags(from, &original) != 0) {
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL ||
           errno == ENOSYS;
  }
  if ((original & kOwnersFlags) == 0) return true;
  if (systemCalls().getInodeFlags(to, &made) != 0) return false;
  const int wanted = (made & ~kOwnersFlags) | (original & kOwnersFlags);
  if (wanted == made) return true;
  return systemCalls().setInodeFlags(to, &wanted) == 0;
#else
  (void)from, (void)to;
  return true;
#endif
}

}  // namespace tagsplice
