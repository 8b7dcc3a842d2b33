/*
 * Turns a path string into a list of typed steps. parsePath() has splitQuoted() cut the text at
 * each '/' outside double quotes, then parsePathPiece() sorts each piece into an attribute, a
 * selector or a plain name. Nothing is rejected: a piece that fits no special form becomes a name.
 */
#include "path_syntax.h"

namespace tagsplice {

void splitQuoted(std::string_view delimiters, std::string_view source,
                 std::vector<std::string>& pieces) {
  bool inQuotes = false;
  size_t i = 0;
  const size_t n = source.size();
  while (i < n) {
    std::string piece;
    while (i < n &&
           (inQuotes || delimiters.find(source[i]) == std::string_view::npos)) {
      // Quotes toggle the state and are dropped, so a[@b="x/y"] stays one piece, a[@b=x/y].
      if (source[i] == '"') {
        inQuotes = !inQuotes;
      } else {
        piece += source[i];
      }
      ++i;
    }
    // Empty pieces are skipped: "/a//b" gives just "a" and "b".
    if (!piece.empty()) pieces.push_back(std::move(piece));
    ++i;
  }
}

PathPiece parsePathPiece(std::string_view piece) {
  PathPiece parsed;
  parsed.text = std::string(piece);
  if (piece.size() > 1 && piece[0] == '@') {
    parsed.kind = PathPiece::Kind::kAttribute;
    parsed.name = std::string(piece.substr(1));
    return parsed;
  }
  // name[@attr=value]: a non-empty name and attribute, the value as it
  // stands (single quotes around it, as XPath writes them, are dropped; the
  // splitter has already dropped double quotes).
  const size_t open = piece.find("[@");
  const size_t equals =
      open == std::string_view::npos ? open : piece.find('=', open);
  // For item[@id='7'], open is 4 and equals is 8, giving name "item", attribute "id" and value
  // "7".
  if (open != std::string_view::npos && open > 0 &&
      equals != std::string_view::npos && equals > open + 2 &&
      piece.back() == ']') {
    std::string_view value = piece.substr(equals + 1);
    // The piece ends in ']' after the '=', so value holds at least that one byte to remove.
    value.remove_suffix(1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
      value = value.substr(1, value.size() - 2);
    }
    parsed.kind = PathPiece::Kind::kSelector;
    parsed.name = std::string(piece.substr(0, open));
    parsed.attribute = std::string(piece.substr(open + 2, equals - open - 2));
    parsed.value = std::string(value);
    return parsed;
  }
  parsed.name = std::string(piece);
  return parsed;
}

std::vector<PathPiece> parsePath(std::string_view xpath) {
  std::vector<std::string> texts;
  splitQuoted("/", xpath, texts);
  std::vector<PathPiece> pieces;
  pieces.reserve(texts.size());
  for (const std::string& text : texts) pieces.push_back(parsePathPiece(text));
  return pieces;
}

}  // namespace tagsplice
