#include "tag_search.h"
#include "tag_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tagsplice {
namespace {

struct FindCase {
  const char* document;
  const char* name;
  size_t open;
  size_t close;
};

TEST(FindTagTest, FindsFirstOccurrenceOfEachForm) {
  const FindCase cases[] = {
      {"<a>x</a>", "a", 0, 4},
      {"<a id='1'>x</a>", "a", 0, 11},
      // The plain form wins even when an attribute form stands earlier.
      {"<a id='1'>x</a><a>y</a>", "a", 15, 11},
      {"<ab>x</ab>", "a", npos, npos},
      {"<a\tid='1'>x</a>", "a", npos, 11},  // only a blank marks attributes
      {"<a/>", "a", npos, npos},
      {"<!-- <a> -->\n<a>x</a>", "a", 5, 17},  // comments are plain text
      {"<A>x</A>", "a", npos, npos},
      {"", "a", npos, npos},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(findTag(c.document, c.name, false), c.open)
        << "document: " << c.document << " name: " << c.name;
    EXPECT_EQ(findTag(c.document, c.name, true), c.close)
        << "document: " << c.document << " name: " << c.name;
  }
}

TEST(FindTagTest, SearchesPastNulBytes) {
  const std::string document("\0<a>\0</a>", 9);
  EXPECT_EQ(findTag(document, "a", false), 1u);
  EXPECT_EQ(findTag(document, "a", true), 5u);
}

TagRecord placed(const char* name, size_t openPos, size_t closePos) {
  TagRecord record = makeTagRecord(name);
  record.openPos = openPos;
  record.closePos = closePos;
  return record;
}

TEST(MakeTagRecordTest, BuildsBothTagsAndNoPositions) {
  const TagRecord record = makeTagRecord("dir");
  EXPECT_EQ(record.name, "dir");
  EXPECT_EQ(record.openTag, "<dir>");
  EXPECT_EQ(record.closeTag, "</dir>");
  EXPECT_EQ(record.openPos, npos);
  EXPECT_EQ(record.closePos, npos);
}

struct InsideCase {
  const char* label;
  size_t childOpen;
  size_t childClose;
  bool inside;
};

TEST(IsInsideTest, ContentBoundsAreInclusive) {
  // Parent "<a>" at 0 and "</a>" at 20: its content is [3, 20).
  const TagRecord parent = placed("a", 0, 20);
  const InsideCase cases[] = {
      {"right_after_parent_open", 3, 10, true},
      {"inside_parent_open_tag", 2, 10, false},
      {"closing_ends_at_parent_close", 6, 16, true},
      {"closing_runs_into_parent_close", 6, 17, false},
      {"empty_content", 8, 11, true},
      {"closing_before_own_content", 8, 10, false},
      {"closing_before_opening", 12, 5, false},
      {"opening_after_parent", 25, 30, false},
      {"opening_before_parent", 0, 10, false},
  };
  for (const InsideCase& c : cases) {
    EXPECT_EQ(isInside(placed("b", c.childOpen, c.childClose), parent),
              c.inside)
        << c.label;
  }
}

TEST(IsInsideTest, SameRecordIsNotInsideItself) {
  const TagRecord a = placed("a", 0, 4);
  EXPECT_FALSE(isInside(a, a));
}

}  // namespace
}  // namespace tagsplice

namespace tagsplice {
namespace {

// findTags must give exactly what one findTag per name and form gives.
void expectSameAsFindTag(std::string_view document,
                         const std::vector<std::string>& names) {
  const std::vector<TagPositions> positions = findTags(document, names);
  ASSERT_EQ(positions.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(positions[i].open, findTag(document, names[i], false))
        << "name '" << names[i] << "' in '" << document << "'";
    EXPECT_EQ(positions[i].close, findTag(document, names[i], true))
        << "name '" << names[i] << "' in '" << document << "'";
  }
}

TEST(FindTagsTest, MatchesFindTagOnHandPickedDocuments) {
  const std::vector<std::string> names = {"a", "ab", "b", "a"};
  const char* documents[] = {
      "",
      "<",
      "</",
      "<a",
      "<a>",
      "</a>",
      "<ab>x</ab><a id='1'>y</a>",
      "<a id='1'>x</a><a>y</a>",
      "<b></b><a></a>",
      "padding to pass sixteen bytes <ab><a >...</a></ab><b>",
      "0123456789abcdef<a>0123456789abcdef</a>0123456789abcdef</b",
  };
  for (const char* document : documents) {
    expectSameAsFindTag(document, names);
  }
  // Names that hold the bytes tags are made of, and one that is a prefix
  // of another's closing tag.
  expectSameAsFindTag("<a b>1</a b><a>2</a><//x></x>...<a>b>",
                      {"a b", "a", "/x", "x", "a>b"});
}

TEST(FindTagsTest, MatchesFindTagOnGeneratedDocuments) {
  // Small alphabets make every kind of near miss common; names with many
  // different first bytes take the path without the vector filter.
  const std::vector<std::vector<std::string>> nameSets = {
      {"a", "ab", "b"},
      {"a", "b", "c", "d", "e", "ab"},
      {"e1", "e2", "e10"},
  };
  const std::string alphabets[] = {"<>/ ab", "<>/ abcde", "<>/ e120"};
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  for (size_t set = 0; set < nameSets.size(); ++set) {
    for (int round = 0; round < 300; ++round) {
      std::string document;
      const size_t length = next() % 120;
      for (size_t i = 0; i < length; ++i) {
        document += alphabets[set][next() % alphabets[set].size()];
      }
      expectSameAsFindTag(document, nameSets[set]);
    }
  }
}

// The sixteen-at-a-time needle search finds what a plain find finds, from
// every offset, on documents dense with near misses (every block edge, a
// needle cut by the end, NUL bytes).
TEST(FindNeedleTest, AgreesWithAPlainFind) {
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  const char alphabet[] = {'<', 'i', 't', 'e', 'm', ' ', '>', '\0'};
  const std::vector<std::string> needles = {"<i", "<it", "<item", "<item>",
                                            "<>", "<", "ii"};
  for (int round = 0; round < 300; ++round) {
    std::string document;
    const size_t size = next() % 70;
    for (size_t k = 0; k < size; ++k) document += alphabet[next() % 8];
    for (const std::string& needle : needles) {
      for (size_t from = 0; from <= document.size() + 1; ++from) {
        ASSERT_EQ(findNeedle(document, needle, from),
                  std::string_view(document).find(needle, from))
            << "needle " << needle << " from " << from << " in "
            << testing::PrintToString(document);
      }
    }
  }
}

}  // namespace
}  // namespace tagsplice
