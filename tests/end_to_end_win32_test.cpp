// End-to-end cases for the Windows build, where files are text: CR LF is
// read as LF and every LF is written back as CR LF.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "command_line.h"
#include "edit_run.h"
#include "test_support.h"
#include "system_calls.h"

namespace tagsplice {
namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::runTool;
using testing_support::ScratchDir;
using testing_support::toolPath;
using testing_support::widen;
using testing_support::writeBytes;

// Checks the Windows build in two ways. Most cases start the tool as a separate process on files
// in a scratch folder and look at exit code, bytes, attributes and leftovers, including names and
// lengths that narrow functions cannot reach and several runs at once on one file. The swap and
// fault cases call runEdit inside the test process instead, after replacing entries in the table
// that win32Calls returns. FaultSweep counts the calls passing through that table and picks the
// one to fail. The table is shared by the whole process, so such a case has to put a default
// Win32Calls back when it is done.
struct LineEndCase {
  const char* label;
  std::string before;
  std::string after;
};

TEST(WindowsEndToEndTest, RewritesLineEndsAsCrLf) {
  // A CR without an LF after it is not a line end and stays as it is. The 0x1A bytes would end the
  // input in the C library's text mode, so the last row shows that reading goes on past them.
  const LineEndCase cases[] = {
      {"lf_becomes_crlf", "<r>\n<a>old</a>\n</r>\n",
       "<r>\r\n<a>new</a>\r\n</r>\r\n"},
      {"crlf_stays", "<r>\r\n<a>old</a>\r\n</r>\r\n",
       "<r>\r\n<a>new</a>\r\n</r>\r\n"},
      {"lone_cr_stays", "<r>\r<a>old</a>\r\n</r>", "<r>\r<a>new</a>\r\n</r>"},
      {"eof_byte_is_data", std::string("<r>\x1a\n<a>old</a>\x1a tail\n</r>"),
       std::string("<r>\x1a\r\n<a>new</a>\x1a tail\r\n</r>")},
  };
  for (const LineEndCase& c : cases) {
    ScratchDir dir;
    writeBytes(dir / "f.xml", c.before);
    EXPECT_EQ(
        runTool({"-i", (dir / "f.xml").string(), "-x", "/r/a", "-t", "new"})
            .exitCode,
        0)
        << c.label;
    EXPECT_EQ(readBytes(dir / "f.xml"), c.after) << c.label;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"}) << c.label;
  }
}

TEST(WindowsEndToEndTest, ReadOnlyFileFailsUnchanged) {
  ScratchDir dir;
  const std::string before = "<r>\r\n<a>old</a>\r\n</r>\r\n";
  writeBytes(dir / "f.xml", before);
  const std::string path = (dir / "f.xml").string();
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(runTool({"-i", path, "-x", "/r/a", "-t", "new"}).exitCode, 1);
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  // The read-only attribute is gone again at this point; Windows refuses to delete a file that
  // carries it.
  EXPECT_EQ(readBytes(dir / "f.xml"), before);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"});
}

TEST(WindowsEndToEndTest, HardLinkedFileChangesThroughBothNames) {
  ScratchDir dir;
  writeBytes(dir / "one.xml", "<r>\n<a>old</a>\n</r>\n");
  const std::string one = (dir / "one.xml").string();
  const std::string two = (dir / "two.xml").string();
  ASSERT_TRUE(::CreateHardLinkA(two.c_str(), one.c_str(), nullptr));
  // The first text makes the file longer and the second shorter. The second run also starts from
  // CR LF, which must not grow into CR CR LF.
  for (const char* text : {"a much longer text", ""}) {
    ASSERT_EQ(runTool({"-i", one, "-x", "/r/a", "-t", text}).exitCode, 0);
    const std::string expected =
        "<r>\r\n<a>" + std::string(text) + "</a>\r\n</r>\r\n";
    EXPECT_EQ(readBytes(dir / "one.xml"), expected);
    EXPECT_EQ(readBytes(dir / "two.xml"), expected);
  }
}

// Either slash may come last before the name, and the extension is dropped in upper or lower case.
TEST(WindowsEndToEndTest, ProgramNameComesFromABackslashPath) {
  EXPECT_EQ(programNameFromPath("C:\\tools\\tagsplice.exe"), "tagsplice");
  EXPECT_EQ(programNameFromPath("tools/sub\\tagsplice.EXE"), "tagsplice");
}

std::string utf8Of(const fs::path& path) {
  const std::wstring w = path.wstring();
  // The first call gets no buffer and just measures. Since the source length is passed, the count
  // includes no terminator.
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                            nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  // For an empty path there is nothing to convert, and the conversion call would reject a zero
  // length anyway.
  if (length > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                          &out[0], length, nullptr, nullptr);
  }
  return out;
}

// Whole-file I/O by a \\?\ wide path, for names and lengths that the
// narrow functions cannot reach.
void writeWide(const std::wstring& path, const std::string& bytes) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed ASSERT leaves this helper but not the calling test, which then goes on and fails on
  // the missing content.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
              nullptr);
  ::CloseHandle(file);
}

std::string readWide(const std::wstring& path) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A marker that matches no expected document, so a file that cannot be opened shows up as a
  // readable mismatch.
  if (file == INVALID_HANDLE_VALUE) return "<cannot open>";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with zero bytes, so both conditions are needed to
  // stop.
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    bytes.append(chunk, got);
  }
  ::CloseHandle(file);
  return bytes;
}

// Already in CR LF, so the tool's line-end conversion changes nothing and the two constants differ
// in the edited text alone.
const std::string kBefore = "<r>\r\n<a>old</a>\r\n</r>\r\n";
const std::string kAfter = "<r>\r\n<a>new</a>\r\n</r>\r\n";

TEST(WindowsPathTest, UnicodeNamesLongPathsAndRelativeForms) {
  ScratchDir dir;
  // A name outside the ANSI code page.
  const std::string unicodeName =
      "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB-"
      "\xE4\xB8\xAD\xE6\x96\x87.xml";
  // The tool takes its arguments as UTF-8, while the test's own file access uses the widened form
  // of the same path.
  const std::string unicodePath = utf8Of(dir.path()) + "\\" + unicodeName;
  writeWide(widen(unicodePath), kBefore);
  EXPECT_EQ(runTool({"-i", unicodePath, "-x", "/r/a", "-t", "new"}).exitCode,
            0);
  EXPECT_EQ(readWide(widen(unicodePath)), kAfter);

  // A full path of well over 260 characters.
  std::wstring longFolder = L"\\\\?\\" + dir.path().wstring();
  std::string longPath = utf8Of(dir.path());
  for (int depth = 0; depth < 4; ++depth) {
    const std::string part(90, static_cast<char>('a' + depth));
    longFolder += L"\\" + widen(part);
    longPath += "\\" + part;
    // CreateDirectoryW makes just the last part of a path, so the levels are created one at a
    // time.
    ASSERT_TRUE(::CreateDirectoryW(longFolder.c_str(), nullptr))
        << ::GetLastError();
  }
  longPath += "\\f.xml";
  // Four parts of 90 characters with their separators make 364, and "\f.xml" adds 6, before the
  // scratch folder's own path is counted.
  ASSERT_GT(longPath.size(), 360u);
  writeWide(longFolder + L"\\f.xml", kBefore);
  EXPECT_EQ(runTool({"-i", longPath, "-x", "/r/a", "-t", "new"}).exitCode, 0);
  EXPECT_EQ(readWide(longFolder + L"\\f.xml"), kAfter);

  // Relative, with "..", and with forward slashes, from the tool's working
  // folder.
  ASSERT_TRUE(fs::create_directory(dir / "sub"));
  writeBytes(dir / "rel.xml", kBefore);
  // The working folder belongs to the whole process and is inherited by the tool. It is saved
  // here, and the three exit codes are kept in variables so that it is restored before a check can
  // fail.
  wchar_t saved[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(::SetCurrentDirectoryW((dir / "sub").wstring().c_str()));
  // The three runs write different texts to the same file, so the final content shows that the
  // last form reached it too.
  const int backslashes =
      runTool({"-i", "..\\sub\\..\\rel.xml", "-x", "/r/a", "-t", "one"})
          .exitCode;
  const int slashes =
      runTool({"-i", "../rel.xml", "-x", "/r/a", "-t", "two"}).exitCode;
  // Drive-relative: the drive's current folder, then "..".
  const std::string drive = utf8Of(dir.path()).substr(0, 2);
  const int driveRelative =
      runTool({"-i", drive + "..\\rel.xml", "-x", "/r/a", "-t", "new"})
          .exitCode;
  ::SetCurrentDirectoryW(saved);
  EXPECT_EQ(backslashes, 0);
  EXPECT_EQ(slashes, 0);
  EXPECT_EQ(driveRelative, 0) << drive;
  EXPECT_EQ(readBytes(dir / "rel.xml"), kAfter);
  // Nothing was left beside any of them.
  EXPECT_EQ(dir.entries().size(), 4u);  // aaa..., rel.xml, sub, the Unicode one
}

TEST(WindowsAttributesTest, HiddenAndArchiveStayAndNothingIsLeft) {
  ScratchDir dir;
  writeBytes(dir / "f.xml", kBefore);
  const std::wstring path = (dir / "f.xml").wstring();
  const DWORD wanted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), wanted));
  // Some file systems accept the call but drop the attribute; the test would then blame the tool
  // for it.
  if ((::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) == 0) {
    GTEST_SKIP() << "this file system keeps no hidden attribute";
  }
  ASSERT_EQ(runTool({"-i", utf8Of(dir / "f.xml"), "-x", "/r/a", "-t", "new"})
                .exitCode,
            0);
  EXPECT_EQ(readBytes(dir / "f.xml"), kAfter);
  // Compares the two wanted bits and ignores others that the file system may set.
  EXPECT_EQ(::GetFileAttributesW(path.c_str()) & wanted, wanted);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"});
}

// Sharing for reading lets the tool load the file but not write it; a share mode of 0 stops the
// load as well. Both must end with exit code 1.
TEST(WindowsSharingTest, FileHeldWithoutShareWriteFailsIntact) {
  for (DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{0}}) {
    ScratchDir dir;
    writeBytes(dir / "f.xml", kBefore);
    const HANDLE held =
        ::CreateFileW((dir / "f.xml").wstring().c_str(), GENERIC_READ, share,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto result =
        runTool({"-i", utf8Of(dir / "f.xml"), "-x", "/r/a", "-t", "new"});
    ::CloseHandle(held);
    EXPECT_EQ(result.exitCode, 1) << share;
    // Read after the handle is closed, because a share mode of 0 would keep the test itself out.
    EXPECT_EQ(readBytes(dir / "f.xml"), kBefore) << share;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"}) << share;
  }
}

// Starts the tool without waiting for it.
PROCESS_INFORMATION startTool(const std::vector<std::string>& arguments) {
  // Arguments are put in quotes without escaping, so they must not contain a quote or end in a
  // backslash.
  std::wstring line = L"\"" + widen(toolPath()) + L"\"";
  for (const std::string& argument : arguments) {
    line += L" \"" + widen(argument) + L"\"";
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // A loaded Wine now and then refuses a process start at once (error
  // 1359); that is the harness, not the tool, so it is tried again.
  for (int tries = 0; tries < 5; ++tries) {
    if (tries > 0) ::Sleep(200);
    // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
    // constant.
    if (::CreateProcessW(widen(toolPath()).c_str(), &line[0], nullptr, nullptr,
                         FALSE, 0, nullptr, nullptr, &startup, &process)) {
      // The two handles now belong to the caller, who hands them to waitFor to be closed.
      return process;
    }
  }
  ADD_FAILURE() << "cannot start the tool: " << ::GetLastError();
  return process;
}

// Closes both handles, so it may be called once per started process. If the start failed, the
// handles are null, the queries fail and the preset 99 is returned, which callers count as a
// failed run.
DWORD waitFor(const PROCESS_INFORMATION& process) {
  DWORD code = 99;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

TEST(WindowsConcurrencyTest, RunsOnOneFileTakeTurnsAndLoseNoEdit) {
  // Eight runs in 20 rounds for three modes make 480 runs.
  constexpr int kRuns = 8;
  constexpr int kRounds = 20;
  int failedRuns = 0, lostEdits = 0;
  // One name; a hard-linked file by one name; and by both names at once,
  // which must share one turn too.
  for (int mode : {0, 1, 2}) {
    const bool hardLinked = mode > 0;
    for (int round = 0; round < kRounds; ++round) {
      ScratchDir dir;
      std::string document = "<r>\n";
      for (int k = 0; k < kRuns; ++k) {
        // Each run has an element of its own, so the edits do not conflict. One goes missing if a
        // run saves a document that it loaded before another run's save.
        document +=
            "<e" + std::to_string(k) + ">old</e" + std::to_string(k) + ">\n";
      }
      document += "</r>\n";
      writeBytes(dir / "f.xml", document);
      if (hardLinked) {
        ASSERT_TRUE(::CreateHardLinkW((dir / "g.xml").wstring().c_str(),
                                      (dir / "f.xml").wstring().c_str(),
                                      nullptr));
      }
      std::vector<PROCESS_INFORMATION> runs;
      for (int k = 0; k < kRuns; ++k) {
        // In the last mode, runs with odd numbers use the second name and the others the first. A
        // turn based on the path alone would let these two groups overlap.
        const char* name = mode == 2 && k % 2 == 1 ? "g.xml" : "f.xml";
        runs.push_back(startTool({"-i", utf8Of(dir / name), "-x",
                                  "/r/e" + std::to_string(k), "-t",
                                  "run" + std::to_string(k)}));
      }
      // Waiting begins once the whole round has been started, so that the runs really overlap.
      for (const PROCESS_INFORMATION& run : runs) {
        if (waitFor(run) != 0) ++failedRuns;
      }
      const std::string after = readBytes(dir / "f.xml");
      for (int k = 0; k < kRuns; ++k) {
        // For run 3 this is "<e3>run3</e", which can match in that element alone.
        const std::string edit =
            "<e" + std::to_string(k) + ">run" + std::to_string(k) + "</e";
        if (after.find(edit) == std::string::npos) ++lostEdits;
      }
      EXPECT_EQ(dir.entries().size(), hardLinked ? 2u : 1u);
    }
  }
  std::printf("concurrent: %d runs, %d failed, %d edits lost\n",
              3 * kRuns * kRounds, failedRuns, lostEdits);
  EXPECT_EQ(failedRuns, 0);
  EXPECT_EQ(lostEdits, 0);
}

// The fault proof: every Win32 call that loading and saving make fails in
// turn, in-process through the table of calls.
class FaultSweep {
 public:
  // The replacement functions are plain function pointers without a context argument, so they
  // reach their counter through this single object.
  static FaultSweep& instance() {
    static FaultSweep sweep;
    return sweep;
  }
  // Starts a new count. With `failAt` at 0 nothing fails, because next() raises the counter to 1
  // before it compares.
  void reset(int failAt, DWORD error) {
    calls_ = 0;
    failAt_ = failAt;
    error_ = error;
  }
  // True when this call is the one to fail.
  bool next() { return ++calls_ == failAt_; }
  int calls() const { return calls_; }
  DWORD error() const { return error_; }

  // A default-made table with the real functions. It stays separate from the table in use, so the
  // replacements can call through it without reaching themselves.
  const Win32Calls real;

 private:
  int calls_ = 0;
  int failAt_ = 0;
  DWORD error_ = ERROR_IO_DEVICE;
};

// Left undefined, so a table field that is not a function pointer fails to compile.
template <typename F>
struct Failing;

template <typename R, typename... A>
struct Failing<R (*)(A...)> {
  // The table field and its failure value are template arguments, so each pair gets a function of
  // its own with exactly the signature that the field needs.
  template <R (*Win32Calls::*Real)(A...), long long Failure>
  static R WINAPI call(A... args) {
    FaultSweep& sweep = FaultSweep::instance();
    // When it is not this call's turn, the arguments go to the real function and its result comes
    // back unchanged.
    if (!sweep.next()) return (sweep.real.*Real)(args...);
    ::SetLastError(sweep.error());
    // Handles are pointers and need a cast through an integer: -1 becomes INVALID_HANDLE_VALUE and
    // 0 becomes null. Other results convert directly.
    if constexpr (std::is_pointer_v<R>) {
      return reinterpret_cast<R>(static_cast<intptr_t>(Failure));
    } else {
      return static_cast<R>(Failure);
    }
  }
};

// CloseHandle that reports failure still closes, as Windows does.
BOOL WINAPI failingClose(HANDLE handle) {
  FaultSweep& sweep = FaultSweep::instance();
  // Closes before asking whether to fail. A handle left open would keep the file busy and spoil
  // the later checks on the folder.
  const BOOL closed = sweep.real.closeHandle(handle);
  if (!sweep.next()) return closed;
  ::SetLastError(sweep.error());
  return FALSE;
}

// Expects a local variable named `calls` where it is used. The field's type picks the Failing
// specialization, so a new entry needs just its name and failure value.
#define TAGSPLICE_FAIL(field, failure)                                         \
  calls.field =                                                                \
      &Failing<decltype(Win32Calls::field)>::template call<&Win32Calls::field, \
                                                           failure>

// The values follow how each function reports failure, so the tool meets a believable result. The
// caller has to restore the table afterwards.
void installFailingCalls() {
  Win32Calls& calls = win32Calls();
  TAGSPLICE_FAIL(getFullPathNameW, 0);
  TAGSPLICE_FAIL(createFileW, -1);  // INVALID_HANDLE_VALUE
  TAGSPLICE_FAIL(getFileType, FILE_TYPE_UNKNOWN);
  TAGSPLICE_FAIL(getFileInformationByHandle, FALSE);
  TAGSPLICE_FAIL(getFinalPathNameByHandleW, 0);
  TAGSPLICE_FAIL(createMutexW, 0);
  TAGSPLICE_FAIL(waitForSingleObject, WAIT_FAILED);
  TAGSPLICE_FAIL(releaseMutex, FALSE);
  TAGSPLICE_FAIL(readFile, FALSE);
  TAGSPLICE_FAIL(writeFile, FALSE);
  TAGSPLICE_FAIL(flushFileBuffers, FALSE);
  TAGSPLICE_FAIL(setFilePointerEx, FALSE);
  TAGSPLICE_FAIL(setEndOfFile, FALSE);
  // This function returns its error code directly instead of a flag, so success would be 0.
  TAGSPLICE_FAIL(getSecurityInfo, ERROR_ACCESS_DENIED);
  TAGSPLICE_FAIL(setFileInformationByHandle, FALSE);
  TAGSPLICE_FAIL(setFileTime, FALSE);
  TAGSPLICE_FAIL(deleteFileW, FALSE);
  // Set by hand, because the general replacement would not close the handle in the failing case.
  calls.closeHandle = failingClose;
}

// Another program swaps a different file in while the new content is being
// flushed: the run must notice that the file is no longer the one it loaded.
std::wstring swapFrom, swapTo;
BOOL WINAPI flushThenSwap(HANDLE file) {
  // The real flush comes first, so the swap happens when the new content is complete but the run
  // has not finished.
  const BOOL flushed = FaultSweep::instance().real.flushFileBuffers(file);
  // The cleared path marks the swap as done; a second flush in the same run just flushes.
  if (!swapFrom.empty()) {
    ::MoveFileExW(swapFrom.c_str(), swapTo.c_str(), MOVEFILE_REPLACE_EXISTING);
    swapFrom.clear();
  }
  return flushed;
}

// The names runs take turns on, as the tool makes them: an FNV-1a hash of
// the upper-cased key, in the Global namespace.
std::wstring turnName(const std::wstring& key) {
  uint64_t hash = 1469598103934665603ull;
  for (wchar_t c : key) {
    // Folds ASCII letters only, so paths that differ in the case of those letters share a turn.
    // Other characters are hashed as they are.
    const wchar_t upper = (c >= L'a' && c <= L'z') ? c - L'a' + L'A' : c;
    // The order matters: XOR first, multiply second. The product wraps at 64 bits, as the hash
    // intends.
    hash = (hash ^ static_cast<uint16_t>(upper)) * 1099511628211ull;
  }
  wchar_t hex[17];
  // Fills the digits from the right, lowest four bits first, so small values keep their leading
  // zeros and the result has 16 digits.
  for (int k = 15; k >= 0; --k) {
    hex[k] = L"0123456789abcdef"[hash & 15];
    hash >>= 4;
  }
  hex[16] = L'\0';
  return std::wstring(L"Global\\tagsplice-") + hex;
}

// The key of the turn on the file at `path`, as the tool makes it from the
// file's volume and index; empty when the file cannot be opened.
std::wstring fileKeyOf(const fs::path& path) {
  // Allows others to read, write and delete meanwhile, so this look at the file gets in nobody's
  // way.
  HANDLE opened =
      ::CreateFileW(path.wstring().c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::wstring();
  BY_HANDLE_FILE_INFORMATION info;
  const bool got = ::GetFileInformationByHandle(opened, &info) != 0;
  ::CloseHandle(opened);
  if (!got) return std::wstring();
  // Two names of one hard-linked file give the same key, because it holds no path. Volume 7 with
  // index parts 0 and 42 gives "file-7-0-42".
  return L"file-" + std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
         std::to_wstring(info.nFileIndexHigh) + L"-" +
         std::to_wstring(info.nFileIndexLow);
}

TEST(WindowsTurnTest, SquattedNamesNeitherBreakNorHangARun) {
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  writeBytes(file, kBefore);
  wchar_t full[1024];
  ASSERT_GT(::GetFullPathNameW(file.wstring().c_str(), 1024, full, nullptr),
            0u);
  const std::wstring pathKey = std::wstring(L"\\\\?\\") + full;
  const std::wstring fileKey = fileKeyOf(file);
  ASSERT_FALSE(fileKey.empty());

  // Events in the way of both names: the run takes other names.
  HANDLE pathEvent =
      ::CreateEventW(nullptr, TRUE, FALSE, turnName(pathKey).c_str());
  HANDLE fileEvent =
      ::CreateEventW(nullptr, TRUE, FALSE, turnName(fileKey).c_str());
  ASSERT_NE(pathEvent, nullptr);
  ASSERT_NE(fileEvent, nullptr);
  auto result = runTool({"-i", utf8Of(file), "-x", "/r/a", "-t", "new"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ::CloseHandle(pathEvent);
  ::CloseHandle(fileEvent);

  // A mutex of the file's name held by another program: the run waits as
  // long as it is told, then says why, and the file stays.
  writeBytes(file, kBefore);
  // The key is worked out again because the earlier run may have put a new file at this path, with
  // a different index.
  const std::wstring heldKey = fileKeyOf(file);
  ASSERT_FALSE(heldKey.empty());
  // TRUE makes this thread the owner from the start, so the tool finds the mutex taken.
  HANDLE held = ::CreateMutexW(nullptr, TRUE, turnName(heldKey).c_str());
  ASSERT_NE(held, nullptr);
  for (const char* wait : {"0", "1"}) {
    result = runTool(
        {"-v", "--wait", wait, "-i", utf8Of(file), "-x", "/r/a", "-t", "new"});
    EXPECT_EQ(result.exitCode, 1) << wait;
    EXPECT_NE(result.err.find("another program holds a lock on it"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(readBytes(file), kBefore);
  }
  ::ReleaseMutex(held);
  ::CloseHandle(held);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"});
}

TEST(WindowsSwapTest, FileSwappedDuringTheRunIsNotReplaced) {
  ScratchDir dir;
  writeBytes(dir / "f.xml", kBefore);
  const std::string other = "<r>\r\n<a>someone else's</a>\r\n</r>\r\n";
  writeBytes(dir / "other.xml", other);
  swapFrom = (dir / "other.xml").wstring();
  swapTo = (dir / "f.xml").wstring();
  // The run happens in this process, since a replaced table entry would have no effect on a
  // separately started tool.
  win32Calls().flushFileBuffers = flushThenSwap;
  Options options;
  options.inputFile = utf8Of(dir / "f.xml");
  options.xpath = "/r/a";
  options.replacementText = "new";
  RunReport report;
  std::string value;
  const Outcome outcome = runEdit(options, report, value);
  // Restored before the first check, so a failing ASSERT cannot leave the swap in place for later
  // tests.
  win32Calls() = Win32Calls();
  EXPECT_EQ(outcome.reason, Reason::kFileFailed);
  ASSERT_NE(outcome.get<FileFacts>(), nullptr);
  EXPECT_EQ(outcome.get<FileFacts>()->step, FileStep::kChanged);
  // The other program's content must survive: saving over it would lose an edit that this run
  // never saw.
  EXPECT_EQ(readBytes(dir / "f.xml"), other);
  // other.xml is gone because it was moved, and no temporary file of the run may remain.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"});
}

TEST(WindowsFaultTest, EveryFailingCallLeavesOldOrNewAndNothingElse) {
  installFailingCalls();
  const std::string original = "<r>\n<a>old</a>\n<b>kept</b>\n</r>\n";
  const std::string editedByReplace =
      "<r>\r\n<a>fresh value</a>\r\n<b>kept</b>\r\n"
      "</r>\r\n";
  int tried = 0, stillEdited = 0;
  // The modes take different ways through loading and saving: one file replaced, a hard-linked one
  // rewritten, three edits in one run, an element created, an element deleted.
  for (const char* mode : {"replace", "inplace", "multi", "create", "delete"}) {
    const bool inPlace = std::string(mode) == "inplace";
    const bool multi = std::string(mode) == "multi";
    Options options;
    options.xpath = multi ? "" : "/r/a";
    options.replacementText = "fresh value";
    if (multi) {
      // Three edits of the same element in order. The last one wins, so the result equals that of
      // the single replacement.
      options.moreEdits = {{"/r/a", "first"},
                           {"/r/a", "<x>second</x>"},
                           {"/r/a", "fresh value"}};
    }
    std::string edited = editedByReplace;
    if (std::string(mode) == "create") {
      options.create = options.strict = true;
      options.xpath = "/r/c";
      // --strict edits the bytes as they are: LF stays LF.
      edited = "<r>\n<a>old</a>\n<b>kept</b>\n<c>fresh value</c>\n</r>\n";
    } else if (std::string(mode) == "delete") {
      options.strict = true;
      options.xpath.clear();
      options.replacementText.clear();
      // Deleting <b> takes its line with it, so no blank line is expected.
      options.moreEdits = {{"/r/b", "", true}};
      edited = "<r>\n<a>old</a>\n</r>\n";
    }
    // A clean run counts the calls.
    int total = 0;
    // Round 0 fails nothing and sets `total`, which then bounds the loop. With 30 calls there
    // would be one clean run and 30 * 2 failing ones, 61 in all.
    for (int failAt = 0; failAt == 0 || failAt <= total; ++failAt) {
      for (DWORD error : {DWORD{ERROR_IO_DEVICE}, DWORD{ERROR_DISK_FULL}}) {
        // The clean run raises no error, so repeating it with the second code would add nothing.
        if (failAt == 0 && error != ERROR_IO_DEVICE) continue;
        ScratchDir dir;
        writeBytes(dir / "f.xml", original);
        if (inPlace) {
          ASSERT_TRUE(::CreateHardLinkW((dir / "g.xml").wstring().c_str(),
                                        (dir / "f.xml").wstring().c_str(),
                                        nullptr));
        }
        options.inputFile = utf8Of(dir / "f.xml");
        FaultSweep::instance().reset(failAt, error);
        RunReport report;
        std::string value;
        const bool ok = runEdit(options, report, value).ok();
        const int calls = FaultSweep::instance().calls();
        // Turns failures off before the checks, after the count has been saved.
        FaultSweep::instance().reset(0, 0);
        const std::string label =
            std::string(mode) + " call " + std::to_string(failAt);
        if (failAt == 0) {
          ASSERT_TRUE(ok) << label;
          total = calls;
        }
        // The heart of the test: a reported success must go with the full edit and a reported
        // failure with the original bytes, and nothing in between is accepted. A failing call may
        // still end in success if the tool finds another way.
        EXPECT_EQ(readBytes(dir / "f.xml"), ok ? edited : original) << label;
        if (inPlace) {
          // Both names must agree, which would not hold if the save had separated them.
          EXPECT_EQ(readBytes(dir / "g.xml"), readBytes(dir / "f.xml"))
              << label;
        }
        const std::vector<std::string> expected =
            inPlace ? std::vector<std::string>{"f.xml", "g.xml"}
                    : std::vector<std::string>{"f.xml"};
        EXPECT_EQ(dir.entries(), expected) << label;
        if (failAt > 0) {
          ++tried;
          if (ok) ++stillEdited;
        }
      }
    }
    // A sweep over hardly any calls would pass without proving much, for instance if the run no
    // longer went through the table.
    EXPECT_GT(total, 10) << mode;
  }
  win32Calls() = Win32Calls();
  std::printf(
      "win32 fault points tried: %d (%d still edited, %d left the "
      "original)\n",
      tried, stillEdited, tried - stillEdited);
}

}  // namespace
}  // namespace tagsplice
