// The byte classes of XML's grammar that every reader of the document and of
// the path shares: name characters and the blanks, one set per meaning.
#ifndef TAGSPLICE_BASE_XML_CHARS_H_
#define TAGSPLICE_BASE_XML_CHARS_H_

#include <string_view>

namespace tagsplice {

// One table lookup per byte. Every byte from 0x80 up is taken as a name
// character, whatever the encoding.
struct XmlByteClass {
  bool nameStart[256] = {};  // may start an XML name
  bool nameChar[256] = {};   // may stand in an XML name
  bool control[256] = {};    // a C0 control that is no XML character
  bool blank[256] = {};      // XML's white space: space, tab, LF, CR
  constexpr XmlByteClass() {
    for (int c = 0; c < 256; ++c) {
      const bool letter =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
      nameStart[c] = letter || c == '_' || c == ':';
      nameChar[c] =
          nameStart[c] || (c >= '0' && c <= '9') || c == '-' || c == '.';
      control[c] = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
      blank[c] = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }
  }
};
inline constexpr XmlByteClass kXmlBytes;

inline unsigned char byteOf(char c) { return static_cast<unsigned char>(c); }

// XML's white space (S): space, tab, LF and CR.
inline bool isXmlBlank(char c) { return kXmlBytes.blank[byteOf(c)]; }

// The blanks a line may hold and still stand empty, or hold after its last
// markup before the LF: space, tab and CR (a LF ends the line and is no part
// of it).
inline bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The blanks of a line's indentation, before its first markup: space and tab.
inline bool isIndentBlank(char c) { return c == ' ' || c == '\t'; }

// Whether `c` delimits an attribute value (or a quoted literal).
inline constexpr bool isQuote(char c) { return c == '"' || c == '\''; }

// Whether every byte of `text` is XML white space (true when empty).
bool isBlankText(std::string_view text);

// Whether `name` is an XML name (ASCII checked by XML's rules).
bool isXmlName(std::string_view name);

// Whether `name` is an XML name with at most one ':', which then parts a
// non-empty prefix from a local name that is an XML name.
bool isQualifiedName(std::string_view name);

}  // namespace tagsplice

#endif  // TAGSPLICE_BASE_XML_CHARS_H_
