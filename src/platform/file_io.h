// The one place where tagsplice touches the operating system. Each platform
// has its own implementation (file_io_posix.cpp, file_io_win32.cpp).
#ifndef TAGSPLICE_FILE_IO_H_
#define TAGSPLICE_FILE_IO_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "splice.h"
#include "outcome.h"

namespace tagsplice {

#ifdef _WIN32
// Windows files are text: CR LF is read as LF and LF written as CR LF.
inline constexpr bool kCrLfLineEnds = true;
// Arguments arrive as Unicode (UTF-8 here) and are written in the
// document's encoding.
inline constexpr bool kUnicodeArguments = true;
#else
inline constexpr bool kCrLfLineEnds = false;
// Arguments are bytes and go into 8-bit documents as given.
inline constexpr bool kUnicodeArguments = false;
#endif

// How a load takes its turn with other programs.
struct LoadSettings {
  double waitSeconds = 10;  // how long to try for the lock; 0: once
  bool shared = false;      // a run that only reads takes a shared lock
  // Where files are text (Windows): read and write the bytes as they are,
  // CR LF and all (for a walk that reads line ends itself).
  bool keepLineEnds = false;
  // Called once when the lock is held by another and the wait starts.
  void (*onWait)(void* context, double seconds) = nullptr;
  void* context = nullptr;
};

// An input file loaded whole for one edit, kept open (and, where the platform
// allows, locked against other tagsplice runs) until it is destroyed.
class InputFile {
 public:
  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads the regular file at `path` (UTF-8 on Windows) whole, after taking
  // the lock as `settings` say. Fails, with nothing on disk changed, when it
  // is missing, not a regular file, unreadable, a read fails part-way, a
  // symlink to it is another user's, or the lock stays held.
  Outcome load(const std::string& path, const LoadSettings& settings = {});

  // The file's bytes exactly as loaded. Empty before a successful load.
  std::string_view bytes() const;

  // The loaded document: bytes() with, on Windows, every CR LF read as LF.
  std::string_view text() const;

  // Lets other runs take their turn now (for a run that only reads).
  void unlock();

  // For a run that will save: starts copying the loaded bytes, on a thread
  // of its own, into the nameless new file the save would make, so that the
  // save has only what follows its first change left to write. Does nothing
  // where the save may not use it (a small file, one core, no nameless
  // files, a file with other links). Nothing on disk changes: the copy has
  // no name until the save gives it one, and goes if none does.
  void startCopy();

  // Fails when another program cut the file short while it was being read
  // (what was read is then not the file's content).
  Outcome verify() const;

  // Writes text()[0, begin) + `replacement` + text()[end, size) over the
  // file (on Windows with every LF as CR LF). Succeeds only when that
  // content is durably in place; on failure the file holds its original
  // bytes and the outcome says which step failed.
  Outcome replaceSpan(size_t begin, std::string_view replacement, size_t end);

  // The same for several replacements at once: each (begin, end, text) of
  // `spans` (sorted, not overlapping, offsets into text()) in one save,
  // written between the untouched stretches without a copy of the whole.
  Outcome replaceSpans(const std::vector<Splice>& spans);

  // Fails, as the save would, when the file may not be written; writes
  // nothing (for a dry run).
  Outcome checkWritable() const;

  // Writes exactly `content` over the file, with the same promise.
  Outcome replaceBytes(std::string_view content);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Appends `utf8` converted to Windows code page `codePage` to `out`. False
// when a character has no exact form there (never a '?' or a look-alike).
// Only Windows converts; elsewhere arguments are bytes and this fails.
bool encodeInCodePage(unsigned codePage, std::string_view utf8,
                      std::string& out);

// The code page of legacy 8-bit documents (the ANSI code page on Windows).
unsigned ansiCodePage();

// The system's text for error number `error` (errno on POSIX, a Win32 error
// code on Windows), supplied by the platform's file access.
std::string systemErrorText(int error);

}  // namespace tagsplice

#endif  // TAGSPLICE_FILE_IO_H_
