// The document's encoding: how it is recognised, and the lossless
// conversions between a UTF-16 document and the 8-bit working text that the
// search runs on. Pure functions on byte strings; single-byte code pages are
// converted by code_pages.h, the others by the platform (file_io.h).
#ifndef TAGSPLICE_TEXT_ENCODING_H_
#define TAGSPLICE_TEXT_ENCODING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tagsplice {

// What the first bytes of a document say about its encoding.
enum class EncodingForm {
  kUtf8Bom,     // starts with EF BB BF
  kUtf16Le,     // FF FE, or "<?" as 3C 00 3F 00
  kUtf16Be,     // FE FF, or "<?" as 00 3C 00 3F
  kDeclared,    // 8-bit, with an XML declaration naming an encoding
  kUndeclared,  // 8-bit without either: UTF-8 when valid, else legacy
};

struct DetectedEncoding {
  EncodingForm form = EncodingForm::kUndeclared;
  std::string declaredName;  // kDeclared: the name as written
};

// Reads the byte-order mark, a UTF-16 declaration or the encoding named in
// an XML declaration at the very start of `bytes`. A declaration naming
// UTF-16 in an 8-bit document is ignored (kUndeclared). Looks at the first
// bytes only.
DetectedEncoding detectEncoding(std::string_view bytes);

// Returns the Windows code page for an encoding name (case-insensitive):
// 65001 for UTF-8, 1252 for windows-1252, 28591 for iso-8859-1, ... ; 0 when
// the name is not known.
unsigned codePageForName(std::string_view name);

// Whether every byte is below 0x80.
bool isAscii(std::string_view bytes);

// Whether `bytes` is valid UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Returns how many UTF-16 code units `text` (working text: UTF-8, a lone
// surrogate as its three bytes) stands for: one a character, two for one
// of four bytes.
size_t utf16Length(std::string_view text);

// Appends the UTF-16 code units of `bytes` (little- or big-endian) to `out`
// as UTF-8, with a lone surrogate kept as its own 3-byte form (as WTF-8
// does), so that utf16FromWorkingText gives the same bytes back. False when
// the length is odd.
bool workingTextFromUtf16(std::string_view bytes, bool bigEndian,
                          std::string& out);

// The inverse of workingTextFromUtf16, for text made of its output and valid
// UTF-8. Appends to `out`; false (with `out` unusable) on any other byte
// sequence.
bool utf16FromWorkingText(std::string_view text, bool bigEndian,
                          std::string& out);

#ifdef _WIN32
// The same two conversions for Windows' wide strings (UTF-16 code units in
// the machine's byte order): `text` into `wide` (false when it is neither
// working text nor UTF-8), and `wide` back as working text.
bool wideFromWorkingText(std::string_view text, std::wstring& wide);
std::string workingTextFromWide(std::wstring_view wide);
#endif

// Returns `text` with every CR LF taken as LF.
std::string crLfToLf(std::string_view text);

// Returns `text` with every LF written as CR LF.
std::string lfToCrLf(std::string_view text);

}  // namespace tagsplice

#endif  // TAGSPLICE_TEXT_ENCODING_H_
