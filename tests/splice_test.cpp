// applySplices and its variants (base/splice.h) against splices put in one
// by one with std::string::replace from the last to the first.
#include "splice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tagsplice {
namespace {

// Checks the splice functions against hand-written results in a table and against byReplace on
// random input. byReplace puts the splices in from the last to the first: a replacement that
// changes the length then moves only text behind the splices still to come, whose offsets into the
// first text stay right. For that the splices must be in order and must not overlap, and the
// random test builds them so. The last test hands splicedPieces lists that break these rules and
// expects a refusal.
std::string byReplace(std::string text, const std::vector<Splice>& splices) {
  for (size_t k = splices.size(); k-- > 0;) {
    text.replace(splices[k].begin, splices[k].end - splices[k].begin,
                 splices[k].text);
  }
  return text;
}

TEST(ApplySplicesTest, Table) {
  const struct {
    const char* label;
    const char* text;
    std::vector<Splice> splices;
    const char* want;
  } cases[] = {
      {"none", "abc", {}, "abc"},
      {"empty_text", "", {{0, 0, "x"}}, "x"},
      {"replace_middle", "<a>old</a>", {{3, 6, "new"}}, "<a>new</a>"},
      {"insert_at_start", "abc", {{0, 0, ">"}}, ">abc"},
      {"insert_at_end", "abc", {{3, 3, "<"}}, "abc<"},
      {"delete_all", "abc", {{0, 3, ""}}, ""},
      {"touching", "abcdef", {{1, 2, "X"}, {2, 4, "Y"}, {4, 4, "Z"}}, "aXYZef"},
      {"two_inserts_one_place", "ab", {{1, 1, "1"}, {1, 1, "2"}}, "a12b"},
      {"longer_and_shorter",
       "0123456789",
       {{0, 5, ""}, {7, 8, "seven"}},
       "56seven89"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(applySplices(c.text, c.splices), c.want) << c.label;
    EXPECT_EQ(splicedLength(std::string_view(c.text).size(), c.splices),
              std::string(c.want).size())
        << c.label;
    // The text already in the string shows that appendSpliced adds behind it and does not clear
    // it.
    std::string appended = "kept:";
    appendSpliced(c.text, c.splices, appended);
    EXPECT_EQ(appended, std::string("kept:") + c.want) << c.label;
    std::vector<std::string_view> pieces;
    ASSERT_TRUE(splicedPieces(c.text, c.splices, pieces)) << c.label;
    std::string joined;
    for (std::string_view piece : pieces) joined += piece;
    EXPECT_EQ(joined, c.want) << c.label;
  }
}

TEST(ApplySplicesTest, RandomSplicesMatchReplaceFromTheBack) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 40, 'a');
    for (char& c : text) c = static_cast<char>('a' + rng() % 26);
    std::vector<size_t> cuts;
    const size_t count = rng() % 6;
    for (size_t k = 0; k < 2 * count; ++k)
      cuts.push_back(rng() % (text.size() + 1));
    // Sorted cuts taken two by two give splices in order that may touch but not overlap: 1, 1, 3,
    // 5 become an insert at 1 and a replacement of 3 to 5.
    std::sort(cuts.begin(), cuts.end());
    std::vector<Splice> splices;
    for (size_t k = 0; k < count; ++k) {
      splices.emplace_back(cuts[2 * k], cuts[2 * k + 1],
                           std::string(rng() % 5, static_cast<char>('A' + k)));
    }
    const std::string want = byReplace(text, splices);
    ASSERT_EQ(applySplices(text, splices), want);
    // A stretch: the part of the text from the first splice to the last.
    if (!splices.empty()) {
      const size_t from = splices.front().begin, to = splices.back().end;
      std::string middle;
      appendSpliced(text, from, to, splices.data(),
                    splices.data() + splices.size(), middle);
      // Text outside from and to is unchanged, so the middle is the wanted text less both ends.
      // For abcdef with 1 to 2 made X and Z put in at 4, want is aXcdZef, from is 1, tail is 6 - 4
      // = 2, and XcdZ remains.
      const size_t tail = text.size() - to;
      ASSERT_EQ(middle, want.substr(from, want.size() - from - tail));
      ASSERT_EQ(splicedLength(to - from, splices), middle.size());
    }
  }
}

TEST(ApplySplicesTest, PiecesRefuseSplicesOutOfOrderOrPastTheEnd) {
  std::vector<std::string_view> pieces;
  EXPECT_FALSE(splicedPieces("abc", {{2, 3, ""}, {1, 2, ""}}, pieces));
  EXPECT_FALSE(splicedPieces("abc", {{0, 2, ""}, {1, 3, ""}}, pieces));
  EXPECT_FALSE(splicedPieces("abc", {{2, 1, ""}}, pieces));
  EXPECT_FALSE(splicedPieces("abc", {{2, 4, ""}}, pieces));
  const std::vector<Splice> atTheEnd = {{3, 3, "!"}};  // pieces view its text
  EXPECT_TRUE(splicedPieces("abc", atTheEnd, pieces));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "abc");
  EXPECT_EQ(pieces[1], "!");
  // The stretch behind the last splice is given as a piece even when it is empty.
  EXPECT_EQ(pieces[2], "");
}

}  // namespace
}  // namespace tagsplice
