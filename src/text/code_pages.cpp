/*
 * Converts between single-byte code pages and UTF-8 working text through tables that cover the
 * upper 128 bytes. Decoding turns a byte without a character into a lone surrogate and encoding
 * turns it back, so a round trip through one table keeps such bytes. Encoding with references does
 * not look at where a character stands; unencodableOnlyInValues answers that and has to be asked
 * beforehand.
 */
#include "code_pages.h"

#include "utf8.h"

namespace tagsplice {

extern const CodePageTable kCodePageTables[];
extern const size_t kCodePageTableCount;

namespace {

// An undefined byte 0x81 becomes U+DC81, so kept bytes occupy U+DC80 to U+DCFF.
constexpr uint32_t kKeptByte = 0xDC00;  // + the byte: no character

// Decodes the character at text[i]: false when the bytes there are no
// working text.
bool characterAt(std::string_view text, size_t i, uint32_t& code,
                 size_t& length) {
  return decodeUtf8(text, i, true, code, length);
}

}  // namespace

const CodePageTable* singleByteCodePage(unsigned codePage) {
  for (size_t k = 0; k < kCodePageTableCount; ++k) {
    if (kCodePageTables[k].codePage == codePage) return &kCodePageTables[k];
  }
  return nullptr;
}

void decodeCodePage(const CodePageTable& table, std::string_view bytes,
                    std::string& out) {
  // A lower bound: characters above ASCII take two or three bytes in UTF-8, so the string may
  // still grow.
  out.reserve(out.size() + bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
      continue;
    }
    const uint32_t code = table.codes[byte - 0x80];
    appendUtf8(code != 0 ? code : kKeptByte + byte, out);
  }
}

int codePageByte(const CodePageTable& table, uint32_t code) {
  if (code < 0x80) return static_cast<int>(code);
  // A kept byte goes back just to a table where that byte is undefined as well. Elsewhere it would
  // turn into a real character, so the answer is -1.
  if (code >= kKeptByte + 0x80 && code <= kKeptByte + 0xFF) {
    const unsigned byte = code - kKeptByte;
    return table.codes[byte - 0x80] == 0 ? static_cast<int>(byte) : -1;
  }
  // `code` is at least 0x80 here, so the 0 of an undefined entry cannot match. If two bytes share
  // a character, the lower one wins.
  for (int k = 0; k < 128; ++k) {
    if (table.codes[k] == code) return 0x80 + k;
  }
  return -1;
}

size_t firstUnencodable(const CodePageTable& table, std::string_view text,
                        size_t from) {
  for (size_t i = from; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    uint32_t code;
    size_t length;
    // Malformed UTF-8 and a character missing from the table stop at the same place; a caller that
    // must tell them apart decodes there again.
    if (!characterAt(text, i, code, length) || codePageByte(table, code) < 0) {
      return i;
    }
    i += length;
  }
  return std::string_view::npos;
}

namespace {

// What the markup from `from` on is inside of.
enum class Place { kText, kTag, kValue, kOther };

// The place just after `markup[0, end)` when reading starts in text.
Place placeAt(std::string_view markup, size_t end) {
  Place place = Place::kText;
  char quote = 0;
  std::string_view closer;
  size_t opener = 0;
  for (size_t i = 0; i < end; ++i) {
    const char c = markup[i];
    switch (place) {
      case Place::kText:
        if (c != '<') break;
        // The longer openers are tested first, because "<!" would match comments and CDATA
        // sections too and end them at the first '>'.
        if (markup.substr(i, 4) == "<!--") {
          opener = 4;
          closer = "-->";
        } else if (markup.substr(i, 9) == "<![CDATA[") {
          opener = 9;
          closer = "]]>";
        } else if (markup.substr(i, 2) == "<?" || markup.substr(i, 2) == "<!") {
          opener = 2;
          closer = ">";
        } else {
          place = Place::kTag;
          break;
        }
        place = Place::kOther;
        // Skips the opener, less the one the loop adds. Its dashes therefore cannot count towards
        // the closer: "<!-->" is still an open comment.
        i += opener - 1;
        break;
      case Place::kTag:
        if (c == '"' || c == '\'') {
          quote = c;
          place = Place::kValue;
        } else if (c == '>') {
          place = Place::kText;
        }
        break;
      // A '>' inside quotes does not end the tag; only the matching quote leaves the value.
      case Place::kValue:
        if (c == quote) place = Place::kTag;
        break;
      case Place::kOther:
        if (markup.substr(i, closer.size()) == closer) {
          i += closer.size() - 1;
          place = Place::kText;
        }
        break;
    }
  }
  return place;
}

}  // namespace

bool unencodableOnlyInValues(const CodePageTable& table,
                             std::string_view markup) {
  for (size_t at = firstUnencodable(table, markup);
       at != std::string_view::npos;) {
    const Place place = placeAt(markup, at);
    // kTag covers element and attribute names, where a reference is not allowed.
    if (place != Place::kText && place != Place::kValue) return false;
    uint32_t code;
    size_t length;
    if (!characterAt(markup, at, code, length)) return false;
    at = firstUnencodable(table, markup, at + length);
  }
  return true;
}

bool encodeCodePage(const CodePageTable& table, std::string_view text,
                    bool references, std::string& out) {
  out.reserve(out.size() + text.size());
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    uint32_t code;
    size_t length;
    if (!characterAt(text, i, code, length)) return false;
    const int byte = codePageByte(table, code);
    if (byte >= 0) {
      out += static_cast<char>(byte);
    } else if (references && (code < 0xD800 || code > 0xDFFF)) {
      out += "&#" + std::to_string(code) + ";";
    } else {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace tagsplice
