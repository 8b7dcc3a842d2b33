/*
 * Checks encoding detection, code page lookup, UTF-8 validity, UTF-16 conversion and line end
 * conversion, mostly through tables of byte strings with their expected results. The UTF-16 tests
 * go from bytes to a working text and back and demand the very same bytes. That working text is
 * UTF-8, except that a lone surrogate is kept as a three-byte sequence which strict UTF-8 forbids.
 * A seeded generator adds mixed texts that are the same on each run.
 */
#include "text_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tagsplice {
namespace {

using namespace std::string_literals;

// A byte order mark or the zero-byte pattern of a UTF-16 declaration settles the form, and
// declaredName then stays empty. An encoding name counts only in a declaration at the very first
// byte. Literals with zero bytes need the s suffix, since a plain C string would end at the first
// zero.
TEST(DetectEncodingTest, ByteOrderMarkThenDeclarationThenContent) {
  const struct {
    const char* label;
    std::string bytes;
    EncodingForm form;
    const char* declared;
  } cases[] = {
      {"utf8_bom", "\xEF\xBB\xBF<a/>", EncodingForm::kUtf8Bom, ""},
      {"utf16le_bom", "\xFF\xFE<\0a\0"s, EncodingForm::kUtf16Le, ""},
      {"utf16be_bom", "\xFE\xFF\0<\0a"s, EncodingForm::kUtf16Be, ""},
      {"utf16le_declaration", "<\0?\0x\0m\0l\0"s, EncodingForm::kUtf16Le, ""},
      {"utf16be_declaration", "\0<\0?\0x\0m\0l"s, EncodingForm::kUtf16Be, ""},
      {"declared_double_quotes",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>",
       EncodingForm::kDeclared, "windows-1252"},
      {"declared_single_quotes_spaced",
       "<?xml version='1.0' encoding = 'ISO-8859-1' ?>",
       EncodingForm::kDeclared, "ISO-8859-1"},
      {"utf16_declared_in_8bit_bytes_is_ignored",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",
       EncodingForm::kUndeclared, ""},
      {"declaration_without_encoding", "<?xml version=\"1.0\"?>",
       EncodingForm::kUndeclared, ""},
      {"declaration_not_at_the_start",
       " <?xml version=\"1.0\" encoding=\"windows-1252\"?>",
       EncodingForm::kUndeclared, ""},
      {"nothing", "<a>x</a>", EncodingForm::kUndeclared, ""},
      {"empty", "", EncodingForm::kUndeclared, ""},
  };
  for (const auto& c : cases) {
    const DetectedEncoding detected = detectEncoding(c.bytes);
    EXPECT_EQ(detected.form, c.form) << c.label;
    EXPECT_EQ(detected.declaredName, c.declared) << c.label;
  }
}

// The result is a Windows code page number, with 0 for a name that is not known.
TEST(CodePageTest, NamesAreCaseInsensitive) {
  EXPECT_EQ(codePageForName("windows-1252"), 1252u);
  EXPECT_EQ(codePageForName("WINDOWS-1251"), 1251u);
  EXPECT_EQ(codePageForName("iso-8859-1"), 28591u);
  EXPECT_EQ(codePageForName("Shift_JIS"), 932u);
  EXPECT_EQ(codePageForName("UTF-8"), 65001u);
  EXPECT_EQ(codePageForName("x-unknown"), 0u);
}

// The literal is split before "d" because a hex escape takes in as many hex digits as follow, and
// d is one.
TEST(Utf8Test, ValidityIsStrict) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", true},      // Łódź
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", true},      // 中 and an emoji
      {"\xE9", false},                             // Latin-1 é
      {"\xC0\xAF", false},                         // overlong '/'
      {"\xED\xA0\x80", false},                     // a surrogate
      {"\xF4\x90\x80\x80", false},                 // above U+10FFFF
      {"\xE4\xB8", false},                         // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

// A high surrogate directly followed by a low one becomes a single four-byte character: D83D DE00
// gives F0 9F 98 80. Alone, D83D is written as ED A0 BD, and in the order low, high the two stay
// separate, so converting back restores the same units.
TEST(Utf16Test, RoundTripIsByteExactEvenForLoneSurrogates) {
  const struct {
    const char* label;
    std::string bytes;  // little-endian
    std::string text;
  } cases[] = {
      {"ascii", "<\0a\0>\0"s, "<a>"},
      {"bom_kept", "\xFF\xFE<\0"s, "\xEF\xBB\xBF<"},
      {"pair", "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"lone_high", "\x3D\xD8<\0"s, "\xED\xA0\xBD<"},
      {"lone_low", "\x00\xDE"s, "\xED\xB8\x80"},
      {"low_then_high", "\x00\xDE\x3D\xD8"s, "\xED\xB8\x80\xED\xA0\xBD"},
  };
  for (const auto& c : cases) {
    std::string text;
    ASSERT_TRUE(workingTextFromUtf16(c.bytes, false, text)) << c.label;
    EXPECT_EQ(text, c.text) << c.label;
    std::string back;
    ASSERT_TRUE(utf16FromWorkingText(text, false, back)) << c.label;
    EXPECT_EQ(back, c.bytes) << c.label;
    // Big-endian: the same code units with their bytes swapped.
    std::string swapped = c.bytes;
    for (size_t k = 0; k + 1 < swapped.size(); k += 2) {
      std::swap(swapped[k], swapped[k + 1]);
    }
    std::string bigText, bigBack;
    ASSERT_TRUE(workingTextFromUtf16(swapped, true, bigText)) << c.label;
    EXPECT_EQ(bigText, c.text) << c.label;
    ASSERT_TRUE(utf16FromWorkingText(bigText, true, bigBack)) << c.label;
    EXPECT_EQ(bigBack, swapped) << c.label;
  }
}

// Three bytes cannot hold whole 16-bit units, and a bare E9 is a lead byte with nothing after it.
TEST(Utf16Test, OddLengthAndInvalidWorkingTextFail) {
  std::string out;
  EXPECT_FALSE(workingTextFromUtf16("<\0a"s, false, out));
  EXPECT_FALSE(utf16FromWorkingText("\xE9", false, out));
}

// A carriage return without a line feed is left alone in both directions.
TEST(LineEndTest, CrLfBothWays) {
  EXPECT_EQ(crLfToLf("a\r\nb\rc\n\r\n"), "a\nb\rc\n\n");
  EXPECT_EQ(lfToCrLf("a\nb\rc\n"), "a\r\nb\rc\r\n");
}

// The eight-units-at-a-time reading of ASCII and the sixteen-bytes-at-a-time
// count of units give what one unit at a time gives: random texts where
// ASCII runs of every length meet two-, three- and four-byte characters and
// lone surrogates at every offset of a block, both byte orders.
TEST(Utf16Test, RunsOfAsciiBetweenOtherCharactersRoundTrip) {
  // A linear congruential generator that wraps at 32 bits. The upper half is returned because the
  // low bits of such a generator repeat after short periods.
  uint32_t seed = 99;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  // 0xE9 and 0x7FF take two bytes in UTF-8, 0x20AC, 0x800 and 0xFFFD three. 0xD83D makes a
  // four-byte pair if 0xDE00 or 0xDC00 happens to follow, else it stands alone.
  const uint16_t others[] = {0xE9, 0x20AC, 0xD83D, 0xDE00, 0xDC00, 0x7FF,
                             0x800, 0xFFFD};
  for (int round = 0; round < 400; ++round) {
    std::vector<uint16_t> units;
    // Lengths run from 0 to 59, so empty texts and ones spanning several blocks both occur.
    const size_t size = next() % 60;
    for (size_t k = 0; k < size; ++k) {
      units.push_back(next() % 4 == 0 ? others[next() % 8]
                                      : static_cast<uint16_t>(next() % 0x80));
    }
    for (const bool bigEndian : {false, true}) {
      std::string bytes;
      for (const uint16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
      }
      std::string text, back;
      ASSERT_TRUE(workingTextFromUtf16(bytes, bigEndian, text)) << round;
      // A surrogate pair is one character in the text but must count as two units.
      EXPECT_EQ(utf16Length(text), units.size()) << round;
      ASSERT_TRUE(utf16FromWorkingText(text, bigEndian, back)) << round;
      EXPECT_EQ(back, bytes) << round << (bigEndian ? " BE" : " LE");
    }
  }
}

}  // namespace
}  // namespace tagsplice
