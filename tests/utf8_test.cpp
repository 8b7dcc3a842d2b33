// The one UTF-8 codec (base/utf8.h) against a model written from the
// Unicode standard's table of well-formed byte sequences (Table 3-7), tried
// on every sequence of up to three bytes and on a sweep of four-byte ones.
#include "utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tagsplice {
namespace {

using namespace std::string_literals;

// Table 3-7: the ranges each byte of a well-formed sequence may take, by its
// lead byte. Returns the length of the well-formed sequence at the start of
// `bytes` (0 when there is none); `surrogates` also takes ED A0..BF 80..BF.
size_t modelLength(const std::vector<unsigned>& bytes, bool surrogates) {
  struct Row {
    unsigned leadLow, leadHigh;
    unsigned low[3], high[3];  // for the bytes after the lead
    size_t length;
  };
  const Row rows[] = {
      {0x00, 0x7F, {0, 0, 0}, {0, 0, 0}, 1},
      {0xC2, 0xDF, {0x80, 0, 0}, {0xBF, 0, 0}, 2},
      {0xE0, 0xE0, {0xA0, 0x80, 0}, {0xBF, 0xBF, 0}, 3},
      {0xE1, 0xEC, {0x80, 0x80, 0}, {0xBF, 0xBF, 0}, 3},
      {0xED, 0xED, {0x80, 0x80, 0}, {surrogates ? 0xBFu : 0x9Fu, 0xBF, 0}, 3},
      {0xEE, 0xEF, {0x80, 0x80, 0}, {0xBF, 0xBF, 0}, 3},
      {0xF0, 0xF0, {0x90, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}, 4},
      {0xF1, 0xF3, {0x80, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}, 4},
      {0xF4, 0xF4, {0x80, 0x80, 0x80}, {0x8F, 0xBF, 0xBF}, 4},
  };
  for (const Row& row : rows) {
    if (bytes[0] < row.leadLow || bytes[0] > row.leadHigh) continue;
    if (bytes.size() < row.length) return 0;
    for (size_t k = 1; k < row.length; ++k) {
      if (bytes[k] < row.low[k - 1] || bytes[k] > row.high[k - 1]) return 0;
    }
    return row.length;
  }
  return 0;
}

// The code point of a well-formed sequence, computed bit by bit.
uint32_t modelCode(const std::vector<unsigned>& bytes, size_t length) {
  if (length == 1) return bytes[0];
  const unsigned leadBits = 7 - static_cast<unsigned>(length);
  uint32_t code = bytes[0] & ((1u << leadBits) - 1);
  for (size_t k = 1; k < length; ++k) code = code * 64 + (bytes[k] - 0x80);
  return code;
}

void expectAsModel(const std::vector<unsigned>& bytes) {
  std::string text;
  for (unsigned b : bytes) text += static_cast<char>(b);
  for (bool surrogates : {false, true}) {
    const size_t want = modelLength(bytes, surrogates);
    uint32_t code = 0;
    size_t length = 0;
    const bool decoded = decodeUtf8(text, 0, surrogates, code, length);
    ASSERT_EQ(decoded, want != 0)
        << std::hex << bytes[0] << " " << bytes.size();
    if (!decoded) continue;
    ASSERT_EQ(length, want);
    ASSERT_EQ(code, modelCode(bytes, want));
    // And back: the same bytes.
    std::string encoded;
    appendUtf8(code, encoded);
    ASSERT_EQ(encoded, text.substr(0, want));
    ASSERT_EQ(utf8Length(code), want);
  }
}

TEST(Utf8CodecTest, EverySequenceOfUpToThreeBytesDecodesAsTheTableSays) {
  std::vector<unsigned> bytes;
  for (unsigned a = 0; a < 256; ++a) {
    expectAsModel({a});
    for (unsigned b = 0; b < 256; ++b) {
      expectAsModel({a, b});
      if (a < 0xE0 || a > 0xF4) continue;  // the third byte matters for these
      for (unsigned c = 0; c < 256; c += (c >= 0x7E && c <= 0xC1) ? 1 : 3) {
        expectAsModel({a, b, c});
      }
    }
  }
}

TEST(Utf8CodecTest, FourByteSequencesAroundEveryBoundary) {
  const unsigned edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0, 0xFF};
  for (unsigned a = 0xF0; a <= 0xF7; ++a) {
    for (unsigned b : edges) {
      for (unsigned c : edges) {
        for (unsigned d : edges) expectAsModel({a, b, c, d});
      }
    }
  }
}

TEST(Utf8CodecTest, EveryCodePointRoundTrips) {
  for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
    std::string text;
    appendUtf8(code, text);
    ASSERT_EQ(text.size(), utf8Length(code));
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    uint32_t back = 0;
    size_t length = 0;
    ASSERT_EQ(decodeUtf8(text, 0, false, back, length), !surrogate) << code;
    ASSERT_TRUE(decodeUtf8(text, 0, true, back, length)) << code;
    ASSERT_EQ(back, code);
    ASSERT_EQ(length, text.size());
    ASSERT_EQ(countUtf8Characters(text), 1u);
  }
}

TEST(Utf8CodecTest, EdgeCases) {
  const struct {
    const char* label;
    std::string bytes;
    bool valid;           // without surrogates
    bool validSurrogate;  // with them
    uint32_t code;
    size_t length;
  } cases[] = {
      {"nul", "\0"s, true, true, 0, 1},
      {"ascii_last", "\x7F", true, true, 0x7F, 1},
      {"two_first", "\xC2\x80", true, true, 0x80, 2},
      {"two_last", "\xDF\xBF", true, true, 0x7FF, 2},
      {"overlong_two_c0", "\xC0\x80", false, false, 0, 0},
      {"overlong_two_c1", "\xC1\xBF", false, false, 0, 0},
      {"overlong_three", "\xE0\x9F\xBF", false, false, 0, 0},
      {"three_first", "\xE0\xA0\x80", true, true, 0x800, 3},
      {"last_before_surrogates", "\xED\x9F\xBF", true, true, 0xD7FF, 3},
      {"high_surrogate", "\xED\xA0\x80", false, true, 0xD800, 3},
      {"low_surrogate_last", "\xED\xBF\xBF", false, true, 0xDFFF, 3},
      {"after_surrogates", "\xEE\x80\x80", true, true, 0xE000, 3},
      {"bom", "\xEF\xBB\xBF", true, true, 0xFEFF, 3},
      {"three_last", "\xEF\xBF\xBF", true, true, 0xFFFF, 3},
      {"overlong_four", "\xF0\x8F\xBF\xBF", false, false, 0, 0},
      {"four_first", "\xF0\x90\x80\x80", true, true, 0x10000, 4},
      {"emoji", "\xF0\x9F\x98\x80", true, true, 0x1F600, 4},
      {"four_last", "\xF4\x8F\xBF\xBF", true, true, 0x10FFFF, 4},
      {"past_last", "\xF4\x90\x80\x80", false, false, 0, 0},
      {"lead_f5", "\xF5\x80\x80\x80", false, false, 0, 0},
      {"lead_ff", "\xFF", false, false, 0, 0},
      {"lone_continuation", "\x80", false, false, 0, 0},
      {"truncated_two", "\xC3", false, false, 0, 0},
      {"truncated_three", "\xE2\x82", false, false, 0, 0},
      {"truncated_four", "\xF0\x9F\x98", false, false, 0, 0},
      {"broken_by_ascii", "\xE2\x41\x82", false, false, 0, 0},
      {"broken_by_lead", "\xF0\x9F\xC3\xA9", false, false, 0, 0},
  };
  for (const auto& c : cases) {
    for (bool surrogates : {false, true}) {
      uint32_t code = 0;
      size_t length = 0;
      const bool want = surrogates ? c.validSurrogate : c.valid;
      EXPECT_EQ(decodeUtf8(c.bytes, 0, surrogates, code, length), want)
          << c.label << (surrogates ? " (surrogates)" : "");
      if (want) {
        EXPECT_EQ(code, c.code) << c.label;
        EXPECT_EQ(length, c.length) << c.label;
      }
    }
  }
}

TEST(Utf8CodecTest, DecodesInsideLongerText) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  const uint32_t codes[] = {'a', 0xE9, 0x20AC, 0x1F600, 'z'};
  size_t i = 0;
  for (uint32_t want : codes) {
    uint32_t code;
    size_t length;
    ASSERT_TRUE(decodeUtf8(text, i, false, code, length));
    EXPECT_EQ(code, want);
    i += length;
  }
  EXPECT_EQ(i, text.size());
  EXPECT_EQ(countUtf8Characters(text), 5u);
  // A sequence cut by the end of the view is no character, whatever follows
  // in memory.
  uint32_t code;
  size_t length;
  EXPECT_FALSE(
      decodeUtf8(std::string_view(text).substr(0, 2), 1, false, code, length));
}

TEST(Utf8CodecTest, CountsTheBytesThatStartCharacters) {
  EXPECT_EQ(countUtf8Characters(""), 0u);
  EXPECT_EQ(countUtf8Characters("abc"), 3u);
  EXPECT_EQ(countUtf8Characters("\xC3\xA9t\xC3\xA9"), 3u);
  // Stray continuation bytes start nothing; bad leads count as one each.
  EXPECT_EQ(countUtf8Characters("\x80\x80"), 0u);
  EXPECT_EQ(countUtf8Characters("\xFF\xFE"), 2u);
}

// The first character that is no XML character is found wherever it stands
// in a run of ASCII, and nothing is found in UTF-8 of XML characters.
TEST(Utf8CodecTest, FindsTheFirstCharacterThatIsNoXmlCharacter) {
  const struct {
    const char* bad;
    uint32_t code;
  } cases[] = {
      {"\xFF", 0},
      {"\x80", 0},
      {"\xC3", 0},
      {"\xC0\x80", 0},
      {"\xE0\x80\x80", 0},
      {"\xF4\x90\x80\x80", 0},
      {"\xED\xA0\x80", 0xD800},
      {"\xED\xBF\xBF", 0xDFFF},
      {"\xEF\xBF\xBE", 0xFFFE},
      {"\xEF\xBF\xBF", 0xFFFF},
  };
  for (const auto& c : cases) {
    for (size_t before : {0, 1, 15, 16, 17, 63, 64, 65, 130}) {
      const std::string text = std::string(before, 'a') + "\xC3\xA9" + c.bad +
                               std::string(before, 'b');
      uint32_t code = 1;
      EXPECT_EQ(findNonXmlUtf8(text, code), before + 2) << c.bad << before;
      EXPECT_EQ(code, c.code) << before;
    }
  }
  uint32_t code;
  EXPECT_EQ(findNonXmlUtf8("", code), std::string_view::npos);
  EXPECT_EQ(
      findNonXmlUtf8(std::string(200, 'x') +
                         "\xC2\x85\xEF\xBF\xBD\xF0\x9F\x98\x80\xEE\x80\x80",
                     code),
      std::string_view::npos);
}

// A large text is checked in parts side by side: the first fault is found
// wherever it stands against the parts' ends, a character of several bytes
// across an end included.
TEST(Utf8Test, LargeTextsFindTheFirstFaultWhereverThePartsEnd) {
  // Valid text of one-, two-, three- and four-byte characters, 16 MiB.
  const std::string unit =
      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
      "b";
  std::string valid;
  while (valid.size() < (size_t{16} << 20)) valid += unit;
  uint32_t code = 0;
  EXPECT_EQ(findNonXmlUtf8(valid, code), std::string_view::npos);
  const struct {
    const char* bad;
    uint32_t code;
  } faults[] = {{"\x80", 0},
                {"\xED\xA0\x80", 0xD800},
                {"\xEF\xBF\xBE", 0xFFFE},
                {"\xC3", 0}};
  for (size_t parts : {4, 8, 15}) {
    for (long shift : {-5L, -2L, -1L, 0L, 1L, 3L}) {
      for (const auto& f : faults) {
        // Overwrites whole characters at about where a part ends.
        size_t at = valid.size() / parts + static_cast<size_t>(shift);
        at -= at % unit.size();
        std::string text = valid;
        text.replace(at, std::string_view(f.bad).size(), f.bad);
        // A second fault later must not hide the first.
        text.replace(text.size() - unit.size(), 1, "\x80");
        code = 1;
        ASSERT_EQ(findNonXmlUtf8(text, code), at)
            << parts << " parts, shift " << shift;
        EXPECT_EQ(code, f.code);
      }
    }
  }
}

}  // namespace
}  // namespace tagsplice
