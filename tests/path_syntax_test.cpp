/*
 * Tests how a path string becomes pieces. splitQuoted cuts text at delimiters outside double
 * quotes, parsePathPiece sorts one piece into element, selector or attribute, and parsePath gives
 * the sorted pieces of a whole path. A piece that only resembles a selector or attribute is kept
 * as a plain element name rather than refused.
 */
#include "path_syntax.h"

#include <gtest/gtest.h>

namespace tagsplice {
namespace {

using Kind = PathPiece::Kind;

TEST(PathPieceTest, TellsTheThreeFormsApart) {
  const struct {
    const char* piece;
    Kind kind;
    const char* name;
    // Filled for selectors only: @value puts its own name in name and leaves this empty.
    const char* attribute;
    const char* value;
  } cases[] = {
      {"add", Kind::kElement, "add", "", ""},
      {"add[@key=Port]", Kind::kSelector, "add", "key", "Port"},
      {"add[@key='Port']", Kind::kSelector, "add", "key", "Port"},
      {"add[@key=]", Kind::kSelector, "add", "key", ""},
      {"lib[@path=/usr/lib]", Kind::kSelector, "lib", "path", "/usr/lib"},
      {"a[@k=x=y]", Kind::kSelector, "a", "k", "x=y"},
      {"@value", Kind::kAttribute, "value", "", ""},
      // Not the new forms: plain names, searched as they stand.
      {"@", Kind::kElement, "@", "", ""},
      {"[@k=v]", Kind::kElement, "[@k=v]", "", ""},
      {"a[@=v]", Kind::kElement, "a[@=v]", "", ""},
      {"a[@k]", Kind::kElement, "a[@k]", "", ""},
      {"a[k=v]", Kind::kElement, "a[k=v]", "", ""},
      {"a[@k=v", Kind::kElement, "a[@k=v", "", ""},
  };
  for (const auto& c : cases) {
    // The value starts after the first equals sign, so a[@k=x=y] gives k and x=y; single quotes
    // around a value are dropped.
    const PathPiece piece = parsePathPiece(c.piece);
    EXPECT_EQ(piece.kind, c.kind) << c.piece;
    EXPECT_EQ(piece.name, c.name) << c.piece;
    EXPECT_EQ(piece.attribute, c.attribute) << c.piece;
    EXPECT_EQ(piece.value, c.value) << c.piece;
  }
}

TEST(PathPieceTest, QuotesInThePathKeepSlashesInsideASelector) {
  const std::vector<PathPiece> pieces = parsePath("/r/lib[@p=\"/a/b\"]/@v");
  // Stops the test before the indexing below can run past the end. Splitting at the quoted slashes
  // too would give five pieces.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1].kind, Kind::kSelector);
  EXPECT_EQ(pieces[1].value, "/a/b");
  EXPECT_EQ(pieces[2].kind, Kind::kAttribute);
}

struct SplitCase {
  const char* source;
  std::vector<std::string> pieces;
};

TEST(SplitQuotedTest, SplitsOnSlashesWithQuoteGrouping) {
  const SplitCase cases[] = {
      {"/backup/destination/directory", {"backup", "destination", "directory"}},
      {"backup/destination//directory/",
       {"backup", "destination", "directory"}},
      {"", {}},
      {"///", {}},
      {"/\"\"/a", {"a"}},
      {"/\"a/b\"", {"a/b"}},
      {"/a\"b", {"ab"}},
      {"/a\"/b/c", {"a/b/c"}},  // an open quote runs to the end
      {"/x\"/\"y/z", {"x/y", "z"}},
  };
  for (const SplitCase& c : cases) {
    // Fresh for each row because splitQuoted appends. In /x"/"y/z the quoted slash joins x and y
    // into x/y, and the quotes vanish.
    std::vector<std::string> pieces;
    splitQuoted("/", c.source, pieces);
    EXPECT_EQ(pieces, c.pieces) << "source: " << c.source;
  }
}

TEST(SplitQuotedTest, AppendsToWhatIsThereAndTakesAnyDelimiter) {
  std::vector<std::string> pieces = {"kept"};
  // Each character of the first argument is a delimiter by itself, and a slash is ordinary text
  // here.
  splitQuoted(",;", "a,b;c/d", pieces);
  EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "a", "b", "c/d"}));
}

}  // namespace
}  // namespace tagsplice
