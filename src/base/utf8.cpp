#include "utf8.h"

namespace tagsplice {

size_t countUtf8Characters(std::string_view text) {
  size_t count = 0;
  for (char c : text)
    count += !isUtf8Continuation(static_cast<unsigned char>(c));
  return count;
}

}  // namespace tagsplice
