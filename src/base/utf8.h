// UTF-8, read and written in one place: a code point appended as its bytes,
// one sequence decoded with its validity, and the byte class that counts
// characters.
#ifndef TAGSPLICE_BASE_UTF8_H_
#define TAGSPLICE_BASE_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tagsplice {

// Whether `byte` continues a sequence (10xxxxxx) rather than starting a
// character.
inline bool isUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// How many bytes code point `code` (at most 0x10FFFF) takes: 1 to 4. A
// surrogate takes three, as WTF-8 writes a lone one.
inline size_t utf8Length(uint32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Writes `code` (at most 0x10FFFF) at `to`, which has room for
// utf8Length(code) bytes; returns how many it wrote.
inline size_t encodeUtf8(uint32_t code, char* to) {
  if (code < 0x80) {
    to[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    to[0] = static_cast<char>(0xC0 | (code >> 6));
    to[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    to[0] = static_cast<char>(0xE0 | (code >> 12));
    to[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    to[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  to[0] = static_cast<char>(0xF0 | (code >> 18));
  to[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  to[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  to[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// Appends `code` (at most 0x10FFFF) to `out` as UTF-8.
inline void appendUtf8(uint32_t code, std::string& out) {
  char bytes[4];
  out.append(bytes, encodeUtf8(code, bytes));
}

// Decodes the sequence that starts at text[i] (i < text.size()): sets `code`
// and `length` and returns true, or returns false when the bytes there are
// no UTF-8 character: a continuation byte or C0, C1, F5..FF as the lead, a
// sequence cut short by the end or by a byte that does not continue it, an
// overlong form, a code point past U+10FFFF, or a surrogate (D800..DFFF,
// accepted when `allowSurrogates`: the working text keeps a lone one of a
// UTF-16 document as its three bytes).
inline bool decodeUtf8(std::string_view text, size_t i, bool allowSurrogates,
                       uint32_t& code, size_t& length) {
  const auto byte = [&](size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    code = lead;
    length = 1;
    return true;
  }
  uint32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    min = 0x10000;
  } else {
    return false;
  }
  if (i + length > text.size()) return false;
  for (size_t k = 1; k < length; ++k) {
    if (!isUtf8Continuation(byte(i + k))) return false;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < min || code > 0x10FFFF) return false;
  if (code >= 0xD800 && code <= 0xDFFF && !allowSurrogates) return false;
  return true;
}

// Where the first character of `text` (UTF-8) begins that is no XML
// character: bytes that are no UTF-8, a surrogate, U+FFFE or U+FFFF (C0
// controls are not looked for); npos when none. Sets `code` to the code
// point found there, or to 0 for bytes that are no UTF-8. ASCII is passed
// sixteen bytes at a time.
size_t findNonXmlUtf8(std::string_view text, uint32_t& code);

// How many characters `text` holds as UTF-8: its bytes that start one (every
// byte but the continuation bytes).
size_t countUtf8Characters(std::string_view text);

}  // namespace tagsplice

#endif  // TAGSPLICE_BASE_UTF8_H_
