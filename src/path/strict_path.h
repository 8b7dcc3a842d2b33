// The path grammar of the strict walk, a subset of XPath: steps split on '/'
// outside brackets and quotes, "//" for any depth, "*" for any name, and
// predicates on attributes, child values, the element's text and position.
#ifndef TAGSPLICE_STRICT_PATH_H_
#define TAGSPLICE_STRICT_PATH_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"

namespace tagsplice {

// One bracketed condition of a step.
struct Predicate {
  enum class Kind {
    kPosition,  // [N], [last()]
    kValue,     // [@a=V], [c=V], [c/d=V], [c/@a=V], [.=V]; "!=" for `negated`
    kExists,    // [@a], [c], [c/@a]: that node exists
  };
  Kind kind = Kind::kValue;
  size_t position = 0;                // kPosition, 1-based
  bool last = false;                  // kPosition: [last()]
  bool negated = false;               // kValue: "!=" (some node, another value)
  std::vector<std::string> children;  // child path below the element
  std::string attribute;              // "@a" at the end; empty when none
  std::string value;                  // what it must equal
  std::string text;                   // as written, brackets included
  // [.=V]: the element's own text.
  bool self() const {
    return kind != Kind::kPosition && children.empty() && attribute.empty();
  }
};

struct StrictStep {
  bool anyDepth = false;  // "//name": a descendant at any depth
  std::string name;       // "*" matches any element name
  std::vector<Predicate> predicates;
  std::string text;  // the step as written
  size_t end = 0;    // where the step ends in the path
  // "*", or "p:*" (any name in a namespace).
  bool anyName() const {
    return name == "*" ||
           (name.size() > 2 && name.compare(name.size() - 2, 2, ":*") == 0) ||
           (!name.empty() && name[0] == '{' && name.back() == '*');
  }
};

struct StrictPath {
  std::vector<StrictStep> steps;
  std::string attribute;  // a final "@attr"; empty when none
  bool textStep = false;  // a final "/text()": the last element's text
};

// Parses `xpath`. Blanks may stand inside brackets and around "=" and "!=";
// "text()" may stand for "." and end a child path or the path (the last
// element's text, as without it); "[a and b]" is read as
// "[a][b]". Any other function, axis or operator fails. On failure returns
// kPathSyntax with `subject` saying what is wrong and `count` the 1-based
// column in the path.
Outcome parseStrictPath(std::string_view xpath, StrictPath& path);

}  // namespace tagsplice

#endif  // TAGSPLICE_STRICT_PATH_H_
