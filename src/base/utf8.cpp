#include "utf8.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAGSPLICE_UTF8_SSE2 1
#endif

namespace tagsplice {
namespace {

// The first byte at or after `i` from 0x80 up; `size` when none.
size_t skipAscii(const char* data, size_t i, size_t size) {
#ifdef TAGSPLICE_UTF8_SSE2
  const auto load = [data](size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
  };
  while (i + 64 <= size &&
         _mm_movemask_epi8(
             _mm_or_si128(_mm_or_si128(load(i), load(i + 16)),
                          _mm_or_si128(load(i + 32), load(i + 48)))) == 0) {
    i += 64;
  }
  while (i + 16 <= size && _mm_movemask_epi8(load(i)) == 0) i += 16;
#endif
  while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  return i;
}

}  // namespace

size_t findNonXmlUtf8(std::string_view text, uint32_t& code) {
  const size_t size = text.size();
  size_t i = 0;
  while ((i = skipAscii(text.data(), i, size)) < size) {
    size_t length;
    if (!decodeUtf8(text, i, true, code, length)) {
      code = 0;
      return i;
    }
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF) {
      return i;
    }
    i += length;
  }
  return std::string_view::npos;
}

size_t countUtf8Characters(std::string_view text) {
  size_t count = 0;
  for (char c : text)
    count += !isUtf8Continuation(static_cast<unsigned char>(c));
  return count;
}

}  // namespace tagsplice
