/*
 * Sorts a document by its first bytes into marked UTF-8, UTF-16 of either byte order, or 8-bit
 * text with or without a usable declared name; a table turns such a name into a code page number.
 * One UTF-16 conversion writes its sequences with appendUtf8 and the other reads them with
 * decodeUtf8, so the two must agree on how a lone surrogate is stored. The validity check uses the
 * same decoder with surrogates refused. Nothing is remembered between calls, and both UTF-16
 * conversions add to whatever the caller's string already holds.
 */
#include "text_encoding.h"

#include <cstdint>

namespace tagsplice {
namespace {

// Changes A to Z alone, whatever the locale, so bytes from 0x80 up pass through untouched.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of being read past its end.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The value of `encoding="..."` in the XML declaration at the start of
// `bytes`, or empty.
std::string declaredName(std::string_view bytes) {
  if (!startsWith(bytes, "<?xml")) return {};
  bytes = bytes.substr(0, 1024);  // a declaration is short
  const size_t end = bytes.find("?>");
  // With no "?>" in the first 1024 bytes, only the first 512 are searched, which keeps an
  // unfinished declaration from leading the search deep into the document.
  const std::string_view declaration =
      bytes.substr(0, end == std::string_view::npos ? 512 : end);
  size_t at = declaration.find("encoding");
  while (at != std::string_view::npos) {
    size_t i = at + 8;
    while (i < declaration.size() && (declaration[i] == ' ' ||
                                      declaration[i] == '\t' ||
                                      declaration[i] == '\r' ||
                                      declaration[i] == '\n')) {
      ++i;
    }
    if (i < declaration.size() && declaration[i] == '=') {
      ++i;
      while (i < declaration.size() &&
             (declaration[i] == ' ' || declaration[i] == '\t')) {
        ++i;
      }
      if (i < declaration.size() &&
          (declaration[i] == '"' || declaration[i] == '\'')) {
        const size_t close = declaration.find(declaration[i], i + 1);
        // An unclosed quote ends the search with an empty name, which detectEncoding treats like
        // no declaration.
        if (close == std::string_view::npos) return {};
        return std::string(declaration.substr(i + 1, close - i - 1));
      }
    }
    // No '=' with a quoted value followed this "encoding", so the search resumes after its eight
    // letters.
    at = declaration.find("encoding", at + 8);
  }
  return {};
}

// Surrogates are not refused here: 0xD800 takes the three-byte branch and becomes ED A0 80, the
// form decodeUtf8 accepts when surrogates are allowed.
void appendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void appendUnit(uint16_t unit, bool bigEndian, std::string& out) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  if (bigEndian) {
    out += high;
    out += low;
  } else {
    out += low;
    out += high;
  }
}

// Decodes one sequence at `i` of `text`: sets `code` and `length`. Lone
// surrogates (ED A0..BF xx) are accepted when `allowSurrogates`. False on an
// invalid sequence.
bool decodeUtf8(std::string_view text, size_t i, bool allowSurrogates,
                uint32_t& code, size_t& length) {
  // Goes through unsigned char because a plain char may be signed, and bytes from 0x80 up would
  // then fail the range tests below.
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
  // C0 and C1 are left out because two-byte sequences led by them could only spell values below
  // 0x80, which are overlong.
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
  // Must come before the loop, which reads the continuation bytes without a bounds check.
  if (i + length > text.size()) return false;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below the minimum 0x800,
  // and F4 90 80 80 decodes to 0x110000, above the last code point.
  if (code < min || code > 0x10FFFF) return false;
  if (code >= 0xD800 && code <= 0xDFFF && !allowSurrogates) return false;
  return true;
}

struct NamedCodePage {
  const char* name;
  unsigned codePage;
};

// Names as XML declarations write them (IANA names and common aliases).
constexpr NamedCodePage kCodePages[] = {
    {"utf-8", 65001},        {"utf8", 65001},
    {"us-ascii", 20127},     {"ascii", 20127},
    {"windows-1250", 1250},  {"windows-1251", 1251},
    {"windows-1252", 1252},  {"windows-1253", 1253},
    {"windows-1254", 1254},  {"windows-1255", 1255},
    {"windows-1256", 1256},  {"windows-1257", 1257},
    {"windows-1258", 1258},  {"cp1252", 1252},
    {"iso-8859-1", 28591},   {"latin1", 28591},
    {"iso-8859-2", 28592},   {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},   {"iso-8859-5", 28595},
    {"iso-8859-6", 28596},   {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},   {"iso-8859-9", 28599},
    {"iso-8859-13", 28603},  {"iso-8859-15", 28605},
    {"koi8-r", 20866},       {"koi8-u", 21866},
    {"shift_jis", 932},      {"shift-jis", 932},
    {"sjis", 932},           {"windows-31j", 932},
    {"euc-jp", 20932},       {"gb2312", 936},
    {"gbk", 936},            {"gb18030", 54936},
    {"big5", 950},           {"euc-kr", 949},
    {"ks_c_5601-1987", 949}, {"ibm437", 437},
    {"ibm850", 850},         {"ibm866", 866},
    {"windows-874", 874},    {"tis-620", 874},
};

}  // namespace

DetectedEncoding detectEncoding(std::string_view bytes) {
  DetectedEncoding detected;
  // A byte-order mark or UTF-16 pattern wins over any declared name. The patterns with zero bytes
  // are given an explicit length of 4, since a view built from the bare literal would stop at its
  // first zero.
  if (startsWith(bytes, "\xEF\xBB\xBF")) {
    detected.form = EncodingForm::kUtf8Bom;
  } else if (startsWith(bytes, "\xFF\xFE") ||
             startsWith(bytes, std::string_view("<\0?\0", 4))) {
    detected.form = EncodingForm::kUtf16Le;
  } else if (startsWith(bytes, "\xFE\xFF") ||
             startsWith(bytes, std::string_view("\0<\0?", 4))) {
    detected.form = EncodingForm::kUtf16Be;
  } else {
    detected.declaredName = declaredName(bytes);
    const std::string name = lowered(detected.declaredName);
    // The declaration was just read as single bytes, so a UTF-16 name cannot be true of this text
    // and is dropped. A name that is kept need not be in the table: codePageForName may still
    // return 0 for it.
    if (!name.empty() && !startsWith(name, "utf-16") &&
        !startsWith(name, "utf16") && name != "ucs-2" && name != "unicode") {
      detected.form = EncodingForm::kDeclared;
    } else {
      detected.declaredName.clear();
    }
  }
  return detected;
}

// Only the name passed in is lowered, so table entries must be written in lower case to be found.
unsigned codePageForName(std::string_view name) {
  const std::string key = lowered(name);
  for (const NamedCodePage& entry : kCodePages) {
    if (key == entry.name) return entry.codePage;
  }
  return 0;
}

bool isAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool isValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    uint32_t code;
    size_t length;
    if (!decodeUtf8(bytes, i, false, code, length)) return false;
    i += length;
  }
  return true;
}

bool workingTextFromUtf16(std::string_view bytes, bool bigEndian,
                          std::string& out) {
  if (bytes.size() % 2 != 0) return false;
  const size_t units = bytes.size() / 2;
  // Enough for the worst case: a two-byte unit becomes at most three bytes, and a four-byte
  // surrogate pair becomes four.
  out.reserve(out.size() + bytes.size() + bytes.size() / 2);
  auto unitAt = [&](size_t k) -> uint16_t {
    const auto a = static_cast<unsigned char>(bytes[2 * k]);
    const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return bigEndian ? static_cast<uint16_t>((a << 8) | b)
                     : static_cast<uint16_t>((b << 8) | a);
  };
  for (size_t k = 0; k < units; ++k) {
    const uint16_t unit = unitAt(k);
    // A high surrogate counts as half of a pair only when a low one follows; at the end of the
    // input, or before another unit, it falls through and is stored alone.
    if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units) {
      const uint16_t next = unitAt(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        appendUtf8(0x10000 + ((unit - 0xD800u) << 10) + (next - 0xDC00u), out);
        ++k;
        continue;
      }
    }
    appendUtf8(unit, out);  // a lone surrogate keeps its own 3-byte form
  }
  return true;
}

bool utf16FromWorkingText(std::string_view text, bool bigEndian,
                          std::string& out) {
  // No byte of input yields more than two bytes of output; one ASCII byte becomes one unit.
  out.reserve(out.size() + text.size() * 2);
  size_t i = 0;
  while (i < text.size()) {
    uint32_t code;
    size_t length;
    if (!decodeUtf8(text, i, true, code, length)) return false;
    if (code >= 0x10000) {
      // Undoes the pairing above: 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose
      // low ten bits 0x200 give DE00.
      code -= 0x10000;
      appendUnit(static_cast<uint16_t>(0xD800 + (code >> 10)), bigEndian, out);
      appendUnit(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)), bigEndian,
                 out);
    } else {
      appendUnit(static_cast<uint16_t>(code), bigEndian, out);
    }
    i += length;
  }
  return true;
}

std::string crLfToLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays, and CR CR LF becomes CR LF.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string lfToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // An LF that already follows a CR gets another one, so CR LF becomes CR CR LF, which crLfToLf
    // turns back into CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace tagsplice
