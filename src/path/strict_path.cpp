#include "strict_path.h"

#include "xml_chars.h"

namespace tagsplice {
namespace {

Outcome syntaxError(PathProblem problem, size_t at,
                    std::string text = std::string()) {
  PathSyntaxFacts facts;
  facts.problem = problem;
  facts.text = std::move(text);
  facts.column = at + 1;
  return Outcome::failure(Reason::kPathSyntax, std::move(facts));
}

// An XPath feature this grammar lacks: which, and its text.
struct Feature {
  PathProblem problem = PathProblem::kNone;
  std::string text;
  bool found() const { return problem != PathProblem::kNone; }
};

Feature feature(PathProblem problem, std::string text = std::string()) {
  return {problem, std::move(text)};
}

void skipBlanks(std::string_view path, size_t& i) {
  while (i < path.size() && isXmlBlank(path[i])) ++i;
}

bool isNameByte(char c) {
  return c != '/' && c != '[' && c != ']' && c != '@' && c != '=' && c != '"' &&
         c != '\'' && !isXmlBlank(c) && c != '>' && c != '<' && c != '(' &&
         c != ')' && c != '|' && c != ',' && c != '!';
}

bool startsWith(std::string_view path, size_t i, std::string_view what) {
  return path.substr(i, what.size()) == what;
}

// Whether the word `word` stands at path[i], followed by a blank or '('.
bool wordAt(std::string_view path, size_t i, std::string_view word) {
  return startsWith(path, i, word) && i + word.size() < path.size() &&
         (isXmlBlank(path[i + word.size()]) || path[i + word.size()] == '(');
}

// Reads a name (or "*") at path[i]; empty when there is none.
std::string_view readName(std::string_view path, size_t& i) {
  const size_t begin = i;
  if (i < path.size() && path[i] == '*') {
    ++i;
    return path.substr(begin, 1);
  }
  while (i < path.size() && isNameByte(path[i])) ++i;
  return path.substr(begin, i - begin);
}

// The XPath feature that starts at path[i] (a name read from `nameBegin`
// to i, when there is one) and that this grammar lacks; none when none is
// recognised there.
Feature unsupportedAt(std::string_view path, size_t nameBegin, size_t i) {
  const std::string_view name = path.substr(nameBegin, i - nameBegin);
  if (!name.empty()) {
    const size_t colons = name.find("::");
    if (colons != std::string_view::npos) {
      return feature(PathProblem::kAxis,
                     std::string(name.substr(0, colons + 2)));
    }
    if (name == "..") return feature(PathProblem::kParentStep);
    if (name == "or") return feature(PathProblem::kOr);
    if (i < path.size() && path[i] == '(') {
      return feature(PathProblem::kFunction, std::string(name));
    }
    return Feature();
  }
  if (i >= path.size()) return Feature();
  switch (path[i]) {
    case '|':
      return feature(PathProblem::kUnion);
    case '(':
    case ')':
      return feature(PathProblem::kParenthesis, std::string(1, path[i]));
    case '<':
    case '>':
      return feature(
          PathProblem::kComparison,
          std::string(1, path[i]) +
              (i + 1 < path.size() && path[i + 1] == '=' ? "=" : ""));
    case '@':
      if (i + 1 < path.size() && path[i + 1] == '*') {
        return feature(PathProblem::kAnyAttribute);
      }
      return Feature();
    default:
      return Feature();
  }
}

Outcome unsupported(Feature what, size_t at) {
  return syntaxError(what.problem, at, std::move(what.text));
}

// Fails at path[i], where a condition cannot go on: naming the operator or
// function that stands there, else saying `expected`.
Outcome refusedAt(std::string_view path, size_t i, PathProblem expected) {
  if (wordAt(path, i, "or")) return unsupported(feature(PathProblem::kOr), i);
  Feature what = unsupportedAt(path, i, i);
  if (what.found()) return unsupported(std::move(what), i);
  return syntaxError(expected, i);
}

// Fails for a name read at path[begin] that is neither "*" nor an XML name
// (a prefix allowed).
Outcome checkName(std::string_view name, size_t begin, PathProblem what) {
  if (name.empty() || name == "*" || isQualifiedName(name)) {
    return Outcome::success();
  }
  // "p:*": any name with that prefix.
  if (name.size() > 2 && name.substr(name.size() - 2) == ":*" &&
      isXmlName(name.substr(0, name.size() - 2)) &&
      name.substr(0, name.size() - 2).find(':') == std::string_view::npos) {
    return Outcome::success();
  }
  return syntaxError(what, begin, std::string(name));
}

// Reads an element name of a step or a condition at path[i]: fails for
// what is no name, naming an unsupported function, axis or operator.
Outcome readElementName(std::string_view path, size_t& i,
                        std::string_view& name, PathProblem missing) {
  const size_t begin = i;
  name = readName(path, i);
  Feature what = unsupportedAt(path, begin, i);
  if (what.found()) return unsupported(std::move(what), begin);
  if (name.empty()) return syntaxError(missing, i);
  return checkName(name, begin, PathProblem::kNotElementName);
}

// Reads the value after "=" or "!=": quoted, or bare up to the ']' or the
// " and " that ends the condition (or the " or " that is refused), its
// trailing blanks left out.
Outcome readValue(std::string_view path, size_t& i, std::string& value) {
  if (i < path.size() && (path[i] == '"' || path[i] == '\'')) {
    const char quote = path[i];
    const size_t close = path.find(quote, i + 1);
    if (close == std::string_view::npos) {
      return syntaxError(PathProblem::kQuoteNeverEnds, i);
    }
    value = std::string(path.substr(i + 1, close - i - 1));
    i = close + 1;
    return Outcome::success();
  }
  const size_t begin = i;
  size_t end = begin;
  while (i < path.size() && path[i] != ']') {
    if (isXmlBlank(path[i])) {
      size_t j = i;
      skipBlanks(path, j);
      if (wordAt(path, j, "and") || wordAt(path, j, "or")) break;
      i = j;
      continue;
    }
    ++i;
    end = i;
  }
  if (i >= path.size()) {
    return syntaxError(PathProblem::kBracketNeverClosed, begin);
  }
  value = std::string(path.substr(begin, end - begin));
  i = end;
  return Outcome::success();
}

// Reads the node a condition looks at: ".", "text()", "@a", "c", "c/d",
// "c/@a", "c/text()".
Outcome readConditionNode(std::string_view path, size_t& i, Predicate& p) {
  if (startsWith(path, i, "text()")) {
    i += 6;
    return Outcome::success();
  }
  if (i < path.size() && path[i] == '.' &&
      !(i + 1 < path.size() && path[i + 1] == '.')) {
    ++i;
    return Outcome::success();
  }
  while (true) {
    if (i < path.size() && path[i] == '@') {
      Feature what = unsupportedAt(path, i, i);
      if (what.found()) return unsupported(std::move(what), i);
      ++i;
      const size_t begin = i;
      const std::string_view name = readName(path, i);
      if (name.empty() || name == "*") {
        return syntaxError(PathProblem::kExpectedAttributeName, i);
      }
      Outcome checked = checkName(name, begin, PathProblem::kNotAttributeName);
      if (!checked.ok()) return checked;
      p.attribute = std::string(name);
      return Outcome::success();
    }
    if (!p.children.empty() && startsWith(path, i, "text()")) {
      i += 6;
      return Outcome::success();
    }
    std::string_view name;
    Outcome read =
        readElementName(path, i, name, PathProblem::kExpectedConditionName);
    if (!read.ok()) return read;
    p.children.emplace_back(name);
    if (i < path.size() && path[i] == '/') {
      ++i;
      if (i < path.size() && path[i] == '/') {
        return unsupported(feature(PathProblem::kDescendantInCondition), i - 1);
      }
      continue;
    }
    return Outcome::success();
  }
}

// Reads one condition at path[i] (blanks before it skipped), up to the
// blanks before the ']' or "and" that ends it.
Outcome parseCondition(std::string_view path, size_t& i, Predicate& p) {
  const size_t begin = i;
  if (i < path.size() && path[i] >= '0' && path[i] <= '9') {
    size_t n = 0;
    while (i < path.size() && path[i] >= '0' && path[i] <= '9') {
      n = n * 10 + static_cast<size_t>(path[i] - '0');
      if (n > 1000000000) return syntaxError(PathProblem::kPositionTooLarge, i);
      ++i;
    }
    if (n == 0) return syntaxError(PathProblem::kPositionZero, begin);
    p.kind = Predicate::Kind::kPosition;
    p.position = n;
    return Outcome::success();
  }
  if (startsWith(path, i, "last()")) {
    i += 6;
    p.kind = Predicate::Kind::kPosition;
    p.last = true;
    return Outcome::success();
  }
  Outcome node = readConditionNode(path, i, p);
  if (!node.ok()) return node;
  size_t j = i;
  skipBlanks(path, j);
  if (j < path.size() &&
      (path[j] == ']' || (j > i && wordAt(path, j, "and")))) {
    if (p.self()) {
      return syntaxError(PathProblem::kNeedsValue, i,
                         std::string(path.substr(begin, i - begin)));
    }
    p.kind = Predicate::Kind::kExists;
    return Outcome::success();
  }
  i = j;
  if (startsWith(path, i, "!=")) {
    p.negated = true;
    i += 2;
  } else if (i < path.size() && path[i] == '=') {
    ++i;
  } else {
    return refusedAt(path, i, PathProblem::kExpectedEquals);
  }
  skipBlanks(path, i);
  p.kind = Predicate::Kind::kValue;
  return readValue(path, i, p.value);
}

// Reads the brackets at path[i] (at '['): one condition, or several joined
// by "and", each added to `predicates` as if it had brackets of its own.
Outcome parseBrackets(std::string_view path, size_t& i,
                      std::vector<Predicate>& predicates) {
  const size_t open = i;
  const size_t first = predicates.size();
  ++i;
  while (true) {
    skipBlanks(path, i);
    const size_t begin = i;
    Predicate p;
    Outcome parsed = parseCondition(path, i, p);
    if (!parsed.ok()) return parsed;
    const size_t end = i;
    skipBlanks(path, i);
    const bool closed = i < path.size() && path[i] == ']';
    if (!closed && !(i > end && wordAt(path, i, "and"))) {
      if (i >= path.size()) {
        return syntaxError(PathProblem::kBracketNeverClosed, open);
      }
      return refusedAt(path, i, PathProblem::kExpectedCloseOrAnd);
    }
    p.text = "[" + std::string(path.substr(begin, end - begin)) + "]";
    predicates.push_back(std::move(p));
    if (closed) {
      ++i;
      if (predicates.size() == first + 1) {
        predicates.back().text = std::string(path.substr(open, i - open));
      }
      return Outcome::success();
    }
    i += 3;  // "and"
  }
}

}  // namespace

namespace {

// Reads the final "@attr" at xpath[i] into `path`, with `anyDepth` telling
// whether "//" stood before it; moves `i` past it.
Outcome parseFinalAttribute(std::string_view xpath, size_t& i, bool anyDepth,
                            StrictPath& path) {
  const size_t at = i;
  Feature what = unsupportedAt(xpath, i, i);
  if (what.found()) return unsupported(std::move(what), i);
  ++i;
  const std::string_view name = readName(xpath, i);
  if (name.empty() || name == "*") {
    return syntaxError(PathProblem::kExpectedAttributeName, i);
  }
  Outcome checked = checkName(name, at + 1, PathProblem::kNotAttributeName);
  if (!checked.ok()) return checked;
  if (anyDepth || path.steps.empty()) {
    return syntaxError(PathProblem::kAttributeNotAfterElement, at,
                       std::string(name));
  }
  path.attribute = std::string(name);
  if (i < xpath.size() && !(i + 1 == xpath.size() && xpath[i] == '/')) {
    return syntaxError(PathProblem::kAttributeNotLastStep, at,
                       std::string(name));
  }
  return Outcome::success();
}

// After a [last()] at most one element is left: a later [1] or [last()]
// keeps it (and is dropped), and a later [N] would select nothing (refused,
// at `begin`).
Outcome dropPositionsAfterLast(StrictStep& step, size_t begin) {
  bool last = false;
  for (size_t k = 0; k < step.predicates.size();) {
    const Predicate& p = step.predicates[k];
    if (last && p.kind == Predicate::Kind::kPosition) {
      if (!p.last && p.position != 1) {
        return unsupported(feature(PathProblem::kPositionAfterLast), begin);
      }
      step.predicates.erase(step.predicates.begin() + k);
      continue;
    }
    last = last || p.last;
    ++k;
  }
  return Outcome::success();
}

// Reads the element step at xpath[i] (its name and conditions) into
// `step`; moves `i` to the '/' after it or the end.
Outcome parseElementStep(std::string_view xpath, size_t& i, StrictStep& step) {
  const size_t size = xpath.size();
  const size_t begin = i;
  std::string_view name;
  Outcome read =
      readElementName(xpath, i, name, PathProblem::kExpectedElementName);
  if (!read.ok()) {
    if (startsWith(xpath, begin, "text()")) {
      return unsupported(feature(PathProblem::kTextStep), begin);
    }
    return read;
  }
  step.name = std::string(name);
  while (i < size && xpath[i] == '[') {
    Outcome parsed = parseBrackets(xpath, i, step.predicates);
    if (!parsed.ok()) return parsed;
    if (step.predicates.size() > 32) {
      return syntaxError(PathProblem::kTooManyConditions, i);
    }
  }
  Outcome positions = dropPositionsAfterLast(step, begin);
  if (!positions.ok()) return positions;
  if (i < size && xpath[i] != '/') {
    Feature what = unsupportedAt(xpath, i, i);
    if (what.found()) return unsupported(std::move(what), i);
    return syntaxError(PathProblem::kUnexpected, i, std::string(1, xpath[i]));
  }
  step.text = std::string(xpath.substr(begin, i - begin));
  step.end = i;
  return Outcome::success();
}

}  // namespace

Outcome parseStrictPath(std::string_view xpath, StrictPath& path) {
  path = StrictPath();
  size_t i = 0;
  const size_t size = xpath.size();
  while (i < size) {
    bool anyDepth = false;
    if (xpath[i] == '/') {
      ++i;
      if (i < size && xpath[i] == '/') {
        anyDepth = true;
        ++i;
      }
    } else if (i > 0) {
      return syntaxError(PathProblem::kExpectedSlash, i);
    }
    if (i >= size) {
      if (anyDepth) return syntaxError(PathProblem::kSlashSlashNeedsStep, i);
      break;  // a trailing '/'
    }
    if (xpath[i] == '@') return parseFinalAttribute(xpath, i, anyDepth, path);
    // A final "/text()": the element's text, as the path without it.
    if (!anyDepth && !path.steps.empty() && startsWith(xpath, i, "text()") &&
        i + 6 == size) {
      path.textStep = true;
      break;
    }
    StrictStep step;
    step.anyDepth = anyDepth;
    Outcome parsed = parseElementStep(xpath, i, step);
    if (!parsed.ok()) return parsed;
    path.steps.push_back(std::move(step));
  }
  if (path.steps.empty()) return Outcome::failure(Reason::kNoElements);
  return Outcome::success();
}

}  // namespace tagsplice
