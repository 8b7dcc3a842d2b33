// Every system call that loading and saving a file make, from opening the
// input on, as a table of function pointers: the platform's own functions by
// default. A test puts failing ones in their place to prove that each
// failure leaves the old file or the new one, and nothing beside it. One
// table per platform: POSIX calls here, Win32 calls on Windows.
#ifndef TAGSPLICE_SYSTEM_CALLS_H_
#define TAGSPLICE_SYSTEM_CALLS_H_

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which these need.
#include <aclapi.h>
#include <bcrypt.h>

#else

#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#endif

namespace tagsplice {

#ifdef _WIN32

struct SystemCalls {
  decltype(&::GetFullPathNameW) getFullPathNameW = ::GetFullPathNameW;
  decltype(&::CreateFileW) createFileW = ::CreateFileW;
  decltype(&::GetFileType) getFileType = ::GetFileType;
  decltype(&::GetFileInformationByHandle) getFileInformationByHandle =
      ::GetFileInformationByHandle;
  decltype(&::GetFinalPathNameByHandleW) getFinalPathNameByHandleW =
      ::GetFinalPathNameByHandleW;
  decltype(&::CreateMutexW) createMutexW = ::CreateMutexW;
  decltype(&::WaitForSingleObject) waitForSingleObject = ::WaitForSingleObject;
  decltype(&::ReleaseMutex) releaseMutex = ::ReleaseMutex;
  decltype(&::ReadFile) readFile = ::ReadFile;
  decltype(&::WriteFile) writeFile = ::WriteFile;
  decltype(&::FlushFileBuffers) flushFileBuffers = ::FlushFileBuffers;
  decltype(&::SetFilePointerEx) setFilePointerEx = ::SetFilePointerEx;
  decltype(&::SetEndOfFile) setEndOfFile = ::SetEndOfFile;
  decltype(&::GetSecurityInfo) getSecurityInfo = ::GetSecurityInfo;
  decltype(&::SetFileInformationByHandle) setFileInformationByHandle =
      ::SetFileInformationByHandle;
  decltype(&::SetFileTime) setFileTime = ::SetFileTime;
  decltype(&::DeleteFileW) deleteFileW = ::DeleteFileW;
  decltype(&::CloseHandle) closeHandle = ::CloseHandle;
};

#else

// The calls whose C declarations take a variable argument list, or that
// not every system has, with fixed signatures (system_calls.cpp).
int realOpen(const char* path, int flags, mode_t mode);
int realOpenAt(int folder, const char* name, int flags, mode_t mode);
// fallocate() where Linux has it; elsewhere fails with EOPNOTSUPP.
int realFallocate(int fd, int mode, off_t offset, off_t length);
// getrandom() where the system has it; elsewhere fails with ENOSYS.
ssize_t realGetRandom(void* buffer, size_t length, unsigned flags);
// The inode flags (chattr's), by FS_IOC_GETFLAGS / FS_IOC_SETFLAGS where
// Linux has them; elsewhere fail with ENOTTY.
int realGetInodeFlags(int fd, int* flags);
int realSetInodeFlags(int fd, const int* flags);

struct SystemCalls {
  // Opening, looking and locking.
  int (*open)(const char*, int, mode_t) = realOpen;
  int (*openAt)(int, const char*, int, mode_t) = realOpenAt;
  int (*fstat)(int, struct stat*) = ::fstat;
  int (*fstatAt)(int, const char*, struct stat*, int) = ::fstatat;
  ssize_t (*readLinkAt)(int, const char*, char*, size_t) = ::readlinkat;
  int (*access)(const char*, int) = ::access;
  int (*flock)(int, int) = ::flock;
  int (*close)(int) = ::close;
  // Reading.
  void* (*mmap)(void*, size_t, int, int, int, off_t) = ::mmap;
  int (*munmap)(void*, size_t) = ::munmap;
  ssize_t (*pread)(int, void*, size_t, off_t) = ::pread;
  // Writing, reserving and flushing.
  ssize_t (*writev)(int, const struct iovec*, int) = ::writev;
  ssize_t (*pwritev)(int, const struct iovec*, int, off_t) = ::pwritev;
  int (*ftruncate)(int, off_t) = ::ftruncate;
  int (*fallocate)(int, int, off_t, off_t) = realFallocate;
  // Returns the error number, as posix_fallocate() does, not -1.
  int (*posixFallocate)(int, off_t, off_t) = ::posix_fallocate;
  int (*fsync)(int) = ::fsync;
  // Names in the folder.
  int (*linkAt)(int, const char*, int, const char*, int) = ::linkat;
  // renameat2(): flags 0 renames, RENAME_EXCHANGE swaps two names.
  int (*renameAt)(int, const char*, int, const char*, unsigned) = ::renameat2;
  int (*unlinkAt)(int, const char*, int) = ::unlinkat;
  // Owner, mode, ACL and other extended attributes.
  int (*fchown)(int, uid_t, gid_t) = ::fchown;
  int (*fchmod)(int, mode_t) = ::fchmod;
  ssize_t (*flistxattr)(int, char*, size_t) = ::flistxattr;
  ssize_t (*fgetxattr)(int, const char*, void*, size_t) = ::fgetxattr;
  int (*fsetxattr)(int, const char*, const void*, size_t, int) = ::fsetxattr;
  int (*fremovexattr)(int, const char*) = ::fremovexattr;
  int (*getInodeFlags)(int, int*) = realGetInodeFlags;
  int (*setInodeFlags)(int, const int*) = realSetInodeFlags;
  // Time and chance: the lock's wait, fresh names.
  int (*clockGettime)(clockid_t, struct timespec*) = ::clock_gettime;
  int (*nanosleep)(const struct timespec*, struct timespec*) = ::nanosleep;
  ssize_t (*getRandom)(void*, size_t, unsigned) = realGetRandom;
};

#endif

// The table the file access uses. Tests may change its entries (and put
// it back as it was); nothing else does.
SystemCalls& systemCalls();

#ifdef _WIN32
// The names the Windows tests know the table by.
using Win32Calls = SystemCalls;
inline Win32Calls& win32Calls() { return systemCalls(); }
#endif

}  // namespace tagsplice

#endif  // TAGSPLICE_SYSTEM_CALLS_H_
