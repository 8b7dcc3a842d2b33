// Every Win32 call that loading and saving a file make, as a table of
// function pointers. The real functions by default; a test puts failing
// ones in their place to prove that each failure leaves the old file or the
// new one, and nothing beside it.
#ifndef TAGSPLICE_WIN32_CALLS_H_
#define TAGSPLICE_WIN32_CALLS_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which these need.
#include <aclapi.h>
#include <bcrypt.h>

namespace tagsplice {

struct Win32Calls {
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

// The table the file access uses. Tests may change its entries; nothing
// else does.
Win32Calls& win32Calls();

}  // namespace tagsplice

#endif  // TAGSPLICE_WIN32_CALLS_H_
