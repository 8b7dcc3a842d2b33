/*
 * Recognises a document's encoding from its first bytes, maps declared names to code page numbers,
 * and converts between UTF-16 and UTF-8 working text and between line ends. Detection settles just
 * the form and the declared name; turning that name into a number is a separate lookup. Both
 * UTF-16 conversions measure first and write second, so the output is sized once, and both carry
 * lone surrogates through unchanged. The SSE2 branches are for speed: the plain loops beside them
 * give the same results without them.
 */
#include "text_encoding.h"

#include <cstdint>
#include <cstring>

#include "utf8.h"
#include "xml_declaration.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tagsplice {
namespace {

// Handles A to Z alone and ignores the locale, so other bytes of a name stay as they are.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

// A text shorter than the prefix yields a shorter piece and compares unequal, so no length check
// is needed before the call.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The value of `encoding="..."` in the XML declaration at the start of
// `bytes`, or empty. A declaration is short: when no "?>" ends one in the
// first 1024 bytes, only the first 512 are read.
std::string declaredName(std::string_view bytes) {
  std::string_view head = bytes.substr(0, 1024);
  if (head.find("?>") == std::string_view::npos) head = head.substr(0, 512);
  return std::string(readXmlDeclaration(head).encoding.value);
}

// Names in the table must be lower case: the lookup lowers the name it is given but not the
// entries. Several names may share one number.
struct NamedCodePage {
  const char* name;
  unsigned codePage;
};

// Names as XML declarations write them (IANA names and common aliases),
// compared case-insensitively.
constexpr NamedCodePage kCodePages[] = {
    {"utf-8", 65001},       {"utf8", 65001},        {"us-ascii", 20127},
    {"ascii", 20127},       {"iso646-us", 20127},   {"windows-1250", 1250},
    {"cp1250", 1250},       {"x-cp1250", 1250},     {"windows-1251", 1251},
    {"cp1251", 1251},       {"x-cp1251", 1251},     {"windows-1252", 1252},
    {"cp1252", 1252},       {"x-cp1252", 1252},     {"windows-1253", 1253},
    {"cp1253", 1253},       {"x-cp1253", 1253},     {"windows-1254", 1254},
    {"cp1254", 1254},       {"x-cp1254", 1254},     {"windows-1255", 1255},
    {"cp1255", 1255},       {"x-cp1255", 1255},     {"windows-1256", 1256},
    {"cp1256", 1256},       {"x-cp1256", 1256},     {"windows-1257", 1257},
    {"cp1257", 1257},       {"x-cp1257", 1257},     {"windows-1258", 1258},
    {"cp1258", 1258},       {"x-cp1258", 1258},     {"iso-8859-1", 28591},
    {"iso8859-1", 28591},   {"iso_8859-1", 28591},  {"iso8859_1", 28591},
    {"latin1", 28591},      {"latin-1", 28591},     {"l1", 28591},
    {"iso-8859-2", 28592},  {"iso8859-2", 28592},   {"iso_8859-2", 28592},
    {"iso8859_2", 28592},   {"latin2", 28592},      {"latin-2", 28592},
    {"l2", 28592},          {"iso-8859-3", 28593},  {"iso8859-3", 28593},
    {"iso_8859-3", 28593},  {"iso8859_3", 28593},   {"latin3", 28593},
    {"latin-3", 28593},     {"l3", 28593},          {"iso-8859-4", 28594},
    {"iso8859-4", 28594},   {"iso_8859-4", 28594},  {"iso8859_4", 28594},
    {"latin4", 28594},      {"latin-4", 28594},     {"l4", 28594},
    {"iso-8859-5", 28595},  {"iso8859-5", 28595},   {"iso_8859-5", 28595},
    {"iso8859_5", 28595},   {"cyrillic", 28595},    {"iso-8859-6", 28596},
    {"iso8859-6", 28596},   {"iso_8859-6", 28596},  {"iso8859_6", 28596},
    {"arabic", 28596},      {"iso-8859-7", 28597},  {"iso8859-7", 28597},
    {"iso_8859-7", 28597},  {"iso8859_7", 28597},   {"greek", 28597},
    {"iso-8859-8", 28598},  {"iso8859-8", 28598},   {"iso_8859-8", 28598},
    {"iso8859_8", 28598},   {"hebrew", 28598},      {"iso-8859-9", 28599},
    {"iso8859-9", 28599},   {"iso_8859-9", 28599},  {"iso8859_9", 28599},
    {"latin5", 28599},      {"latin-5", 28599},     {"l5", 28599},
    {"iso-8859-10", 28600}, {"iso8859-10", 28600},  {"iso_8859-10", 28600},
    {"iso8859_10", 28600},  {"latin6", 28600},      {"latin-6", 28600},
    {"l6", 28600},          {"iso-8859-11", 28601}, {"iso8859-11", 28601},
    {"iso_8859-11", 28601}, {"iso8859_11", 28601},  {"iso-8859-13", 28603},
    {"iso8859-13", 28603},  {"iso_8859-13", 28603}, {"iso8859_13", 28603},
    {"iso-8859-14", 28604}, {"iso8859-14", 28604},  {"iso_8859-14", 28604},
    {"iso8859_14", 28604},  {"latin8", 28604},      {"latin-8", 28604},
    {"l8", 28604},          {"iso-8859-15", 28605}, {"iso8859-15", 28605},
    {"iso_8859-15", 28605}, {"iso8859_15", 28605},  {"latin9", 28605},
    {"latin-9", 28605},     {"l9", 28605},          {"iso-8859-16", 28606},
    {"iso8859-16", 28606},  {"iso_8859-16", 28606}, {"iso8859_16", 28606},
    {"latin10", 28606},     {"latin-10", 28606},    {"l10", 28606},
    {"koi8-r", 20866},      {"koi8r", 20866},       {"koi8-u", 21866},
    {"koi8u", 21866},       {"shift_jis", 932},     {"shift-jis", 932},
    {"sjis", 932},          {"windows-31j", 932},   {"euc-jp", 20932},
    {"gb2312", 936},        {"gbk", 936},           {"gb18030", 54936},
    {"big5", 950},          {"euc-kr", 949},        {"ks_c_5601-1987", 949},
    {"ibm437", 437},        {"cp437", 437},         {"437", 437},
    {"ibm850", 850},        {"cp850", 850},         {"850", 850},
    {"ibm866", 866},        {"cp866", 866},         {"866", 866},
    {"windows-874", 874},   {"cp874", 874},         {"tis-620", 874},
};

}  // namespace

// The tests run from the strongest evidence to the weakest: byte order marks and UTF-16 byte
// patterns come before the declaration, which is read only when none of them match.
DetectedEncoding detectEncoding(std::string_view bytes) {
  DetectedEncoding detected;
  if (startsWith(bytes, "\xEF\xBB\xBF")) {
    detected.form = EncodingForm::kUtf8Bom;
  } else if (startsWith(bytes, "\xFF\xFE") ||
             startsWith(bytes, std::string_view("<\0?\0", 4))) {
    // Without a mark, UTF-16 shows by "<?" spread over two-byte units, here 3C 00 3F 00. The
    // literal needs its explicit length of 4, since its zero bytes would otherwise end it.
    detected.form = EncodingForm::kUtf16Le;
  } else if (startsWith(bytes, "\xFE\xFF") ||
             startsWith(bytes, std::string_view("\0<\0?", 4))) {
    detected.form = EncodingForm::kUtf16Be;
  } else {
    detected.declaredName = declaredName(bytes);
    const std::string name = lowered(detected.declaredName);
    // A declaration that could be read byte by byte cannot be in UTF-16, so a name claiming that
    // is disregarded and the form keeps its default.
    if (!name.empty() && !startsWith(name, "utf-16") &&
        !startsWith(name, "utf16") && name != "ucs-2" && name != "unicode") {
      detected.form = EncodingForm::kDeclared;
    } else {
      // Keeps the two fields in step: a name is left only together with kDeclared.
      detected.declaredName.clear();
    }
  }
  return detected;
}

// The whole name has to match an entry, whatever its case; 0 means the name is not in the table.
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
    // Readers of working text pass true here to let lone surrogates through; false asks for plain
    // UTF-8.
    if (!decodeUtf8(bytes, i, false, code, length)) return false;
    i += length;
  }
  return true;
}

namespace {

// How many of the code units from `k` on, eight at a time, are ASCII (below
// 0x80), written to `to` as bytes when it is given. Stops at the first
// eight that hold another unit; the rest is left to the caller.
size_t asciiRun(const unsigned char* from, size_t units, size_t k,
                bool bigEndian, char* to) {
  // Stays 0 without SSE2, and then the callers' own loops handle every unit. Otherwise the result
  // is a multiple of 8.
  size_t done = 0;
#if defined(__SSE2__)
  // A 16-bit unit is below 0x80 exactly when none of these upper nine bits is set.
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  while (k + done + 8 <= units) {
    __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * (k + done)));
    // Swaps the two bytes of each unit, so the mask and the packing below see native order.
    if (bigEndian) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    // The mask has one bit per byte, so 0xFFFF means that all eight units passed.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) !=
        0xFFFF) {
      break;
    }
    if (to != nullptr) {
      // Narrows the eight units to bytes and stores eight of them; `to` must have that much room,
      // which the caller's measuring pass provides.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to + done),
                       _mm_packus_epi16(v, v));
    }
    done += 8;
  }
#else
  (void)from;
  (void)units;
  (void)k;
  (void)bigEndian;
  (void)to;
#endif
  return done;
}

}  // namespace

// Counts the UTF-16 units the text needs: one for each byte that starts a sequence and one more
// for each four-byte lead. Sequences of 1, 2 and 4 bytes give 3 starts plus 1, so 4 units. Nothing
// is validated.
size_t utf16Length(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t count = 0, k = 0;
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i continuation = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i four = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i zero = _mm_setzero_si128();
  // Per byte lane, how many continuation bytes and lead bytes of four seen
  // (each compare gives -1); summed up before a lane can overflow.
  __m128i follows = zero, longs = zero;
  size_t blocks = 0;
  auto flush = [&]() {
    auto sum = [&](__m128i lanes) {
      // Adds the lanes into two sums, one per half. Each is at most 8 * 255 = 2040, so reading the
      // low 32 bits of each half is enough.
      const __m128i sums = _mm_sad_epu8(lanes, zero);
      return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    };
    // Of 16 bytes per block, those that are not continuation bytes each count once, and four-byte
    // leads count again.
    count += 16 * blocks - sum(follows) + sum(longs);
    follows = longs = zero;
    blocks = 0;
  };
  for (; k + 16 <= text.size(); k += 16) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
    // A match compares as -1, so subtracting it adds one to the lane.
    follows = _mm_sub_epi8(
        follows, _mm_cmpeq_epi8(_mm_and_si128(v, top), continuation));
    // SSE2 has no unsigned "at least" for bytes; the maximum of v and 0xF0 equals v just when v is
    // 0xF0 or more.
    longs = _mm_sub_epi8(longs, _mm_cmpeq_epi8(_mm_max_epu8(v, four), v));
    // A lane gains at most one per block, so 255 blocks are the most a byte can count before
    // wrapping.
    if (++blocks == 255) flush();
  }
  flush();
#endif
  // Counts the last bytes that fill no block, or the whole text without SSE2.
  for (; k < text.size(); ++k) {
    count += !isUtf8Continuation(bytes[k]);
    count += bytes[k] >= 0xF0;
  }
  return count;
}

// Appends to `out`. An odd number of bytes fails before `out` is touched.
bool workingTextFromUtf16(std::string_view bytes, bool bigEndian,
                          std::string& out) {
  if (bytes.size() % 2 != 0) return false;
  const size_t units = bytes.size() / 2;
  const size_t start = out.size();
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  // Offset of the high byte within a unit; 1 - high is the low one's.
  const int high = bigEndian ? 0 : 1;
  auto unitAt = [&](size_t k) -> uint32_t {
    return (static_cast<uint32_t>(from[2 * k + high]) << 8) |
           from[2 * k + 1 - high];
  };
  // The exact length first, so that the text is allocated once.
  size_t length = 0;
  // This pass has to take the same branches as the writing pass below, which writes through a bare
  // pointer and relies on the length found here.
  for (size_t k = 0; k < units; ++k) {
    const size_t ascii = asciiRun(from, units, k, bigEndian, nullptr);
    if (ascii > 0) {
      length += ascii;
      // One less than the run, because the loop adds the last step itself.
      k += ascii - 1;
      continue;
    }
    const uint32_t code = unitAt(k);
    length += utf8Length(code);  // a pair: 3 + 1 = 4
    // A high surrogate joins with the next unit only if that is a low one. At the end of the text,
    // or before anything else, it counts as a single three-byte character.
    if (code >= 0xD800 && code <= 0xDBFF && k + 1 < units) {
      const uint32_t next = unitAt(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        ++length;
        ++k;
      }
    }
  }
  out.resize(start + length);
  char* const base = &out[0];
  char* to = base + start;
  for (size_t k = 0; k < units; ++k) {
    const size_t ascii = asciiRun(from, units, k, bigEndian, to);
    if (ascii > 0) {
      to += ascii;
      k += ascii - 1;
      continue;
    }
    uint32_t code = unitAt(k);
    if (code < 0x80) {
      *to++ = static_cast<char>(code);
      continue;
    }
    if (code >= 0xD800 && code <= 0xDBFF && k + 1 < units) {
      const uint32_t next = unitAt(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // Each half supplies ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
        ++k;
      }
    }
    // A lone surrogate keeps its own 3-byte form.
    to += encodeUtf8(code, to);
  }
  out.resize(static_cast<size_t>(to - base));
  return true;
}

// Appends to `out`, but a failure leaves it enlarged and partly written, so the caller must
// discard it then.
bool utf16FromWorkingText(std::string_view text, bool bigEndian,
                          std::string& out) {
  const size_t start = out.size();
  // The exact length first: one unit for every byte that starts a
  // sequence, two for the four-byte ones.
  size_t units = 0;
  // The count looks at single bytes without checking sequences, so for malformed text it may not
  // fit what the loop below decodes.
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    units += !isUtf8Continuation(byte);
    units += byte >= 0xF0;
  }
  out.resize(start + units * 2);
  char* const base = &out[0];
  char* to = base + start;
  const int high = bigEndian ? 0 : 1;
  auto put = [&](uint32_t unit) {
    to[high] = static_cast<char>(unit >> 8);
    to[1 - high] = static_cast<char>(unit & 0xFF);
    to += 2;
  };
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      // The room is checked before each write because the size came from that unchecked count.
      if (static_cast<size_t>(to - base) + 2 > out.size()) return false;
      put(lead);
      ++i;
      continue;
    }
    uint32_t code;
    size_t length;
    if (!decodeUtf8(text, i, true, code, length)) return false;
    // A character from U+10000 up takes two units, so four bytes must be free.
    if (static_cast<size_t>(to - base) + (code >= 0x10000 ? 4 : 2) >
        out.size()) {
      return false;
    }
    if (code >= 0x10000) {
      // The reverse of the pairing above: 0x1F600 leaves 0xF600, which splits into D83D and DE00.
      code -= 0x10000;
      put(0xD800 + (code >> 10));
      put(0xDC00 + (code & 0x3FF));
    } else {
      put(code);
    }
    i += length;
  }
  out.resize(static_cast<size_t>(to - base));
  return true;
}

#ifdef _WIN32
// Windows wide characters are 16-bit little-endian units, so the converted bytes can be copied
// over as they are. `wide` is left alone on failure.
bool wideFromWorkingText(std::string_view text, std::wstring& wide) {
  std::string units;
  if (!utf16FromWorkingText(text, false, units)) return false;
  wide.assign(units.size() / 2, L'\0');
  if (!units.empty()) std::memcpy(&wide[0], units.data(), units.size());
  return true;
}

std::string workingTextFromWide(std::wstring_view wide) {
  std::string text;
  // The result needs no check: the one failure is an odd byte count, and whole wide characters
  // cannot give one.
  workingTextFromUtf16(
      std::string_view(reinterpret_cast<const char*>(wide.data()),
                       wide.size() * sizeof(wchar_t)),
      false, text);
  return text;
}
#endif

std::string crLfToLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops a '\r' only directly before '\n'. A lone one stays, and "\r\r\n" becomes "\r\n".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Expects plain '\n' line ends: an existing "\r\n" would come out as "\r\r\n", so mixed text has
// to pass through crLfToLf first.
std::string lfToCrLf(std::string_view text) {
  std::string out;
  // Leaves room for one line end in 16 bytes; shorter lines just make the string grow.
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace tagsplice
