#include "utf8.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "side_by_side.h"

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

// findNonXmlUtf8 over the characters that start in [begin, end) (the last
// may run past `end`); npos when each is an XML character.
size_t findNonXmlUtf8In(std::string_view text, size_t begin, size_t end,
                        uint32_t& code) {
  size_t i = begin;
  while ((i = skipAscii(text.data(), i, end)) < end) {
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

// A text this large is checked in parts side by side, as many as there are
// cores (up to eight).
constexpr size_t kPartly = size_t{8} << 20;

}  // namespace

size_t findNonXmlUtf8(std::string_view text, uint32_t& code) {
  const size_t cores = std::thread::hardware_concurrency();
  if (text.size() < kPartly || cores < 4) {
    return findNonXmlUtf8In(text, 0, text.size(), code);
  }
  // Each part starts at a character's first byte; the part before it takes
  // what continuation bytes stand before that.
  const size_t parts = std::min<size_t>(cores, 8);
  std::vector<size_t> starts(parts + 1, text.size());
  for (size_t k = 0; k < parts; ++k) {
    size_t at = text.size() / parts * k;
    while (at < text.size() &&
           isUtf8Continuation(static_cast<unsigned char>(text[at]))) {
      ++at;
    }
    starts[k] = k == 0 ? 0 : std::max(at, starts[k - 1]);
  }
  std::vector<size_t> found(parts, std::string_view::npos);
  std::vector<uint32_t> codes(parts, 0);
  sideBySide(parts, [&](size_t k) {
    found[k] = findNonXmlUtf8In(text, starts[k], starts[k + 1], codes[k]);
  });
  for (size_t k = 0; k < parts; ++k) {
    if (found[k] != std::string_view::npos) {
      code = codes[k];
      return found[k];
    }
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
