/*
 * Outside Windows, supplies the wrappers that fill the table's defaults, and on every platform the
 * one table that systemCalls() hands out. A wrapper passes its arguments straight to the system's
 * call or, where the platform lacks it, sets errno and returns -1, so a caller meets a lacking
 * call as an ordinary failure.
 */
#include "system_calls.h"

#ifndef _WIN32
#include <errno.h>
#ifdef __linux__
#include <sys/ioctl.h>
#include <sys/random.h>
#ifdef __linux__
#include <linux/fs.h>
#endif
#endif
#endif

namespace tagsplice {

#ifndef _WIN32

int realOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int realOpenAt(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}

int realFallocate(int fd, int mode, off_t offset, off_t length) {
#ifdef __linux__
  return ::fallocate(fd, mode, offset, length);
#else
  (void)fd, (void)mode, (void)offset, (void)length;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

int realGetInodeFlags(int fd, int* flags) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  return ::ioctl(fd, FS_IOC_GETFLAGS, flags);
#else
  (void)fd, (void)flags;
  // copyInodeFlags() counts ENOTTY as a file system without flags, not as a failed copy.
  errno = ENOTTY;
  return -1;
#endif
}

int realSetInodeFlags(int fd, const int* flags) {
#if defined(__linux__) && defined(FS_IOC_SETFLAGS)
  return ::ioctl(fd, FS_IOC_SETFLAGS, flags);
#else
  (void)fd, (void)flags;
  errno = ENOTTY;
  return -1;
#endif
}

ssize_t realGetRandom(void* buffer, size_t length, unsigned flags) {
#ifdef __linux__
  return ::getrandom(buffer, length, flags);
#else
  (void)buffer, (void)length, (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

#endif

SystemCalls& systemCalls() {
  // Constant-initialized: no guard on the way to a call.
  static SystemCalls calls;
  // By reference, so a changed entry reaches later calls everywhere.
  return calls;
}

}  // namespace tagsplice
