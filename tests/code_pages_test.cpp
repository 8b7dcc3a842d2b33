// The tool's own code page tables, against bytes Python's codecs give
// (str.encode(NAME) for each row; tools/gen_code_pages.py made the tables).
#include "code_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "text_encoding.h"

namespace tagsplice {
namespace {

// Hands back a reference in any case. An unknown name is reported as a failure and answered with
// an empty table, so the caller can go on; ASSERT cannot be used here because the function returns
// a value. The fallback is static since the reference outlives the call.
const CodePageTable& tableFor(const char* name) {
  const CodePageTable* table = singleByteCodePage(codePageForName(name));
  EXPECT_NE(table, nullptr) << name;
  static const CodePageTable kNone{};
  return table != nullptr ? *table : kNone;
}

struct EncodeCase {
  const char* name;   // as an XML declaration writes it
  std::string utf8;   // the text
  std::string bytes;  // Python: utf8.decode('utf-8').encode(name)
};

TEST(CodePagesTest, EncodesAsPythonsCodecsDo) {
  // Texts and bytes are given as hex escapes, which keeps the rows independent of the encoding the
  // source is read in. The same character can differ by page: the euro sign is 80 in windows-1252
  // and A4 in iso-8859-15.
  const EncodeCase cases[] = {
      {"windows-1252",
       "\x43\x72\xC3\xA8\x6D\x65\x20\x62\x72\xC3\xBB\x6C\xC3\xA9\x65\x20\xE2"
       "\x82\xAC",
       "\x43\x72\xE8\x6D\x65\x20\x62\x72\xFB\x6C\xE9\x65\x20\x80"},
      {"ISO-8859-1", "\x47\x72\xC3\xBC\xC3\x9F\x65", "\x47\x72\xFC\xDF\x65"},
      {"windows-1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {"KOI8-R", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       "\xF0\xD2\xC9\xD7\xC5\xD4"},
      {"koi8-u", "\xD2\x90\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xBA",
       "\xBD\xC1\xCE\xCF\xCB"},
      {"iso-8859-15", "\xE2\x82\xAC\x75\x72\x6F", "\xA4\x75\x72\x6F"},
      {"windows-1250", "\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xA3\xF3\x64\x9F"},
      {"ISO-8859-2", "\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xA3\xF3\x64\xBC"},
      {"windows-1253", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
       "\xC5\xEB\xEB\xDC\xE4\xE1"},
      {"iso-8859-16", "\xC8\x98\x63\x6F\x61\x6C\xC4\x83",
       "\xAA\x63\x6F\x61\x6C\xE3"},
  };
  for (const EncodeCase& c : cases) {
    const CodePageTable& table = tableFor(c.name);
    std::string bytes;
    // The false asks for an exact encoding, without character references, so success means that
    // the page holds the whole text.
    EXPECT_TRUE(encodeCodePage(table, c.utf8, false, bytes)) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
    std::string back;
    decodeCodePage(table, c.bytes, back);
    EXPECT_EQ(back, c.utf8) << c.name;
  }
}

TEST(CodePagesTest, ACharacterTheCodePageLacksFailsOrIsAReference) {
  // The references are decimal code points: U+4E2D is written as &#20013;. Characters the page
  // does hold are still encoded as bytes, as in the windows-1251 row. One text is split in two
  // literals because the letter b would otherwise be read as a further hex digit of the escape.
  const struct {
    const char* name;
    std::string utf8;
    std::string referenced;  // with references
  } cases[] = {
      {"windows-1252",
       "a\xE4\xB8\xAD"
       "b",
       "a&#20013;b"},                                      // 中
      {"iso-8859-1", "\xE2\x82\xAC", "&#8364;"},           // €
      {"windows-1251", "\xC3\xA9\xD0\x96", "&#233;\xC6"},  // éЖ
      {"koi8-r", "\xF0\x9F\x98\x80", "&#128512;"},         // 😀
      {"us-ascii", "caf\xC3\xA9", "caf&#233;"},
  };
  for (const auto& c : cases) {
    const CodePageTable& table = tableFor(c.name);
    std::string bytes;
    EXPECT_FALSE(encodeCodePage(table, c.utf8, false, bytes)) << c.name;
    EXPECT_NE(firstUnencodable(table, c.utf8), std::string::npos) << c.name;
    // Whatever the failed call may have left must not mix with the result of the second one.
    bytes.clear();
    EXPECT_TRUE(encodeCodePage(table, c.utf8, true, bytes)) << c.name;
    EXPECT_EQ(bytes, c.referenced) << c.name;
  }
}

TEST(CodePagesTest, EveryByteOfEveryTableComesBack) {
  // Decoding and encoding again gives the same 256 bytes only if no two bytes share a character.
  // That includes bytes a page does not assign: in us-ascii those above 127 must still come back
  // as themselves.
  std::string all;
  // The counter is an int because an unsigned char would wrap to 0 and never reach 256.
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  for (const char* name :
       {"windows-1250", "windows-1251", "windows-1252", "windows-1253",
        "windows-1254", "windows-1255", "windows-1256", "windows-1257",
        "windows-1258", "iso-8859-1",   "iso-8859-2",   "iso-8859-3",
        "iso-8859-4",   "iso-8859-5",   "iso-8859-6",   "iso-8859-7",
        "iso-8859-8",   "iso-8859-9",   "iso-8859-10",  "iso-8859-11",
        "iso-8859-13",  "iso-8859-14",  "iso-8859-15",  "iso-8859-16",
        "koi8-r",       "koi8-u",       "us-ascii",     "ibm437",
        "ibm850",       "ibm866",       "windows-874"}) {
    const CodePageTable& table = tableFor(name);
    std::string text, bytes;
    decodeCodePage(table, all, text);
    EXPECT_TRUE(encodeCodePage(table, text, false, bytes)) << name;
    EXPECT_EQ(bytes, all) << name;
  }
}

TEST(CodePagesTest, NamesAsDeclarationsSpellThem) {
  // Case, missing hyphens, underscores and prefixes such as "x-" make no difference to the result.
  // A code page of 0 is the answer for a name that is not known.
  const struct {
    const char* name;
    unsigned codePage;
  } cases[] = {
      {"Windows-1252", 1252}, {"CP1251", 1251},       {"x-cp1250", 1250},
      {"ISO8859-1", 28591},   {"iso_8859-15", 28605}, {"Latin-1", 28591},
      {"latin9", 28605},      {"ISO-8859-16", 28606}, {"koi8r", 20866},
      {"KOI8-U", 21866},      {"cyrillic", 28595},    {"IBM866", 866},
      {"iso-8859-12", 0},     {"x-mystery", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codePageForName(c.name), c.codePage) << c.name;
  }
  // Both are multi-byte encodings, so a table of one byte per character cannot serve them, and the
  // lookup must give null.
  EXPECT_EQ(singleByteCodePage(codePageForName("shift_jis")), nullptr);
  EXPECT_EQ(singleByteCodePage(codePageForName("utf-8")), nullptr);
}

TEST(CodePagesTest, ReferencesOnlyWhereTheyMeanTheCharacter) {
  // A reference stands for its character in text and in attribute values. In a name it is not
  // allowed, and in a comment or CDATA section it would stay literal text, so there the answer is
  // false. The last row is true because the page holds the character and needs no reference.
  const CodePageTable& table = tableFor("windows-1252");
  const std::string kLacks = "\xE4\xB8\xAD";  // 中
  const struct {
    const char* label;
    std::string markup;
    bool fits;
  } cases[] = {
      {"text", "a" + kLacks, true},
      {"in_an_element", "<b>" + kLacks + "</b>", true},
      {"attribute_value", "<b k=\"" + kLacks + "\"/>", true},
      {"single_quoted_value", "<b k='>" + kLacks + "'/>", true},
      {"element_name", "<" + kLacks + "/>", false},
      {"attribute_name", "<b " + kLacks + "=\"1\"/>", false},
      {"comment", "<!--" + kLacks + "-->", false},
      {"cdata", "<![CDATA[" + kLacks + "]]>", false},
      {"after_a_comment", "<!-- x -->" + kLacks, true},
      {"held_characters_anywhere", "<\xC3\xA9/>", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unencodableOnlyInValues(table, c.markup), c.fits) << c.label;
  }
}

}  // namespace
}  // namespace tagsplice
