/*
 * Passes bytes through stdio unchanged, with values and messages sharing one write path that
 * flushes before it reports, so a failure to empty the buffer counts too.
 */
#include <csignal>

#include "console.h"

namespace tagsplice {

bool writeText(std::FILE* stream, std::string_view text) {
  const size_t written = std::fwrite(text.data(), 1, text.size(), stream);
  const bool flushed = std::fflush(stream) == 0;
  return written == text.size() && flushed && !std::ferror(stream);
}

bool writeValue(std::string_view value, bool) {
  return writeText(stdout, value);
}

bool readStandardInput(std::string& bytes, size_t limit) {
  bytes.clear();
  char buffer[65536];
  while (true) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
    bytes.append(buffer, got);
    if (bytes.size() > limit) return false;
    // A short count means end of input or an error, and only the error flag tells them apart.
    if (got < sizeof buffer) return !std::ferror(stdin);
  }
}

void ignoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace tagsplice
