// The element path: splitting it into pieces, and what each piece asks for
// (a plain element name, an element picked by one of its attributes, or the
// value of an attribute of the element before it).
#ifndef TAGSPLICE_PATH_SYNTAX_H_
#define TAGSPLICE_PATH_SYNTAX_H_

#include <string>
#include <string_view>
#include <vector>

namespace tagsplice {

// Appends to `pieces` the non-empty pieces of `source` separated by any byte
// of `delimiters`. A double quote toggles quoting (delimiters inside quotes
// are ordinary bytes) and is itself dropped.
void splitQuoted(std::string_view delimiters, std::string_view source,
                 std::vector<std::string>& pieces);

// One piece of the path.
struct PathPiece {
  enum class Kind {
    kElement,    // "name": the element's content
    kSelector,   // "name[@attr=value]": the first such element in scope
    kAttribute,  // "@attr": the value of an attribute of the element before
  };
  Kind kind = Kind::kElement;
  std::string name;       // element name (attribute name for kAttribute)
  std::string attribute;  // kSelector: the attribute tested
  std::string value;      // kSelector: the bytes it must hold exactly
  std::string text;       // the piece as the splitter produced it
};

// Returns what `piece` (one piece from splitQuoted) asks for. A piece that
// has neither form is a plain element name, whatever bytes it holds.
PathPiece parsePathPiece(std::string_view piece);

// Splits `xpath` on '/' with quote grouping and parses every piece.
std::vector<PathPiece> parsePath(std::string_view xpath);

}  // namespace tagsplice

#endif  // TAGSPLICE_PATH_SYNTAX_H_
