/*
 * Writes text to a stream by its length and flushes it at once.
 */
#include "console.h"

namespace tagsplice {

void writeText(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void writeValue(std::string_view value, bool) { writeText(stdout, value); }

}  // namespace tagsplice
