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
    const PathPiece piece = parsePathPiece(c.piece);
    EXPECT_EQ(piece.kind, c.kind) << c.piece;
    EXPECT_EQ(piece.name, c.name) << c.piece;
    EXPECT_EQ(piece.attribute, c.attribute) << c.piece;
    EXPECT_EQ(piece.value, c.value) << c.piece;
  }
}

TEST(PathPieceTest, QuotesInThePathKeepSlashesInsideASelector) {
  const std::vector<PathPiece> pieces = parsePath("/r/lib[@p=\"/a/b\"]/@v");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1].kind, Kind::kSelector);
  EXPECT_EQ(pieces[1].value, "/a/b");
  EXPECT_EQ(pieces[2].kind, Kind::kAttribute);
}

}  // namespace
}  // namespace tagsplice
