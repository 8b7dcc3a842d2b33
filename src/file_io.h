// The one place where tagsplice touches the file system. Each platform has
// its own implementation (file_io_posix.cpp, file_io_win32.cpp).
#ifndef TAGSPLICE_FILE_IO_H_
#define TAGSPLICE_FILE_IO_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tagsplice {

// An input file loaded whole for one edit, kept open (and, where the platform
// allows, locked against other tagsplice runs) until it is destroyed.
class InputFile {
 public:
  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads the regular file at `path` whole. Returns false, with nothing on
  // disk changed, when it is missing, not a regular file, unreadable, or a
  // read fails part-way.
  bool load(const std::string& path);

  // The loaded document: the file's bytes (on Windows with every CR LF read
  // as LF). Empty before a successful load.
  std::string_view text() const;

  // Writes text()[0, begin) + `replacement` + text()[end, size) over the
  // file. Returns true only when that content is durably in place; on false
  // the file holds its original bytes.
  bool replaceSpan(size_t begin, std::string_view replacement, size_t end);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tagsplice

#endif  // TAGSPLICE_FILE_IO_H_
