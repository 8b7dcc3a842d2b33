#include "strict_path.h"

#include "xml_chars.h"

namespace tagsplice {
namespace {

Outcome syntaxError(std::string what, size_t at) {
  Outcome outcome;
  outcome.reason = Reason::kPathSyntax;
  outcome.subject = std::move(what);
  outcome.count = at + 1;
  return outcome;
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
// to i, when there is one) and that this grammar lacks; empty when none is
// recognised there.
std::string unsupportedAt(std::string_view path, size_t nameBegin, size_t i) {
  const std::string_view name = path.substr(nameBegin, i - nameBegin);
  if (!name.empty()) {
    const size_t colons = name.find("::");
    if (colons != std::string_view::npos) {
      return "the axis '" + std::string(name.substr(0, colons + 2)) + "'";
    }
    if (name == "..") return "'..' (the parent step)";
    if (name == "or") return "'or'";
    if (i < path.size() && path[i] == '(') {
      return "the function '" + std::string(name) + "()'";
    }
    return std::string();
  }
  if (i >= path.size()) return std::string();
  switch (path[i]) {
    case '|':
      return "'|' (a union of paths)";
    case '(':
    case ')':
      return std::string("'") + path[i] + "'";
    case '<':
    case '>':
      return std::string("the comparison '") + path[i] +
             (i + 1 < path.size() && path[i + 1] == '=' ? "=" : "") + "'";
    case '@':
      if (i + 1 < path.size() && path[i + 1] == '*') {
        return "'@*' (any attribute)";
      }
      return std::string();
    default:
      return std::string();
  }
}

Outcome unsupported(std::string what, size_t at) {
  return syntaxError(what + " is not supported", at);
}

// Fails at path[i], where a condition cannot go on: naming the operator or
// function that stands there, else saying `expected`.
Outcome refusedAt(std::string_view path, size_t i, const char* expected) {
  if (wordAt(path, i, "or")) return unsupported("'or'", i);
  const std::string what = unsupportedAt(path, i, i);
  if (!what.empty()) return unsupported(what, i);
  return syntaxError(expected, i);
}

// Fails for a name read at path[begin] that is neither "*" nor an XML name
// (a prefix allowed).
Outcome checkName(std::string_view name, size_t begin, const char* what) {
  if (name.empty() || name == "*" || isQualifiedName(name)) {
    return Outcome::success();
  }
  // "p:*": any name with that prefix.
  if (name.size() > 2 && name.substr(name.size() - 2) == ":*" &&
      isXmlName(name.substr(0, name.size() - 2)) &&
      name.substr(0, name.size() - 2).find(':') == std::string_view::npos) {
    return Outcome::success();
  }
  return syntaxError(
      "'" + std::string(name) + "' is no " + what + " name", begin);
}

// Reads an element name of a step or a condition at path[i]: fails for
// what is no name, naming an unsupported function, axis or operator.
Outcome readElementName(std::string_view path, size_t& i,
                        std::string_view& name, const char* missing) {
  const size_t begin = i;
  name = readName(path, i);
  const std::string what = unsupportedAt(path, begin, i);
  if (!what.empty()) return unsupported(what, begin);
  if (name.empty()) return syntaxError(missing, i);
  return checkName(name, begin, "element");
}

// Reads the value after "=" or "!=": quoted, or bare up to the ']' or the
// " and " that ends the condition (or the " or " that is refused), its
// trailing blanks left out.
Outcome readValue(std::string_view path, size_t& i, std::string& value) {
  if (i < path.size() && (path[i] == '"' || path[i] == '\'')) {
    const char quote = path[i];
    const size_t close = path.find(quote, i + 1);
    if (close == std::string_view::npos) {
      return syntaxError("the quoted value never ends", i);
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
  if (i >= path.size()) return syntaxError("'[' is never closed", begin);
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
      const std::string what = unsupportedAt(path, i, i);
      if (!what.empty()) return unsupported(what, i);
      ++i;
      const size_t begin = i;
      const std::string_view name = readName(path, i);
      if (name.empty() || name == "*") {
        return syntaxError("expected an attribute name after '@'", i);
      }
      Outcome checked = checkName(name, begin, "attribute");
      if (!checked.ok()) return checked;
      p.attribute = std::string(name);
      return Outcome::success();
    }
    if (!p.children.empty() && startsWith(path, i, "text()")) {
      i += 6;
      return Outcome::success();
    }
    std::string_view name;
    Outcome read = readElementName(path, i, name, "expected a name in '[...]'");
    if (!read.ok()) return read;
    p.children.emplace_back(name);
    if (i < path.size() && path[i] == '/') {
      ++i;
      if (i < path.size() && path[i] == '/') {
        return unsupported("'//' inside a condition", i - 1);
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
      if (n > 1000000000) return syntaxError("position too large", i);
      ++i;
    }
    if (n == 0) return syntaxError("positions count from 1", begin);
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
      return syntaxError("'" + std::string(path.substr(begin, i - begin)) +
                             "' needs '=' and a value",
                         i);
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
    return refusedAt(path, i, "expected '=', '!=' or ']'");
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
      if (i >= path.size()) return syntaxError("'[' is never closed", open);
      return refusedAt(path, i, "expected ']' or 'and'");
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
      return syntaxError("expected '/' between steps", i);
    }
    if (i >= size) {
      if (anyDepth) return syntaxError("'//' needs a step after it", i);
      break;  // a trailing '/'
    }
    if (xpath[i] == '@') {
      const size_t at = i;
      const std::string what = unsupportedAt(xpath, i, i);
      if (!what.empty()) return unsupported(what, i);
      ++i;
      const std::string_view name = readName(xpath, i);
      if (name.empty() || name == "*") {
        return syntaxError("expected an attribute name after '@'", i);
      }
      Outcome checked = checkName(name, at + 1, "attribute");
      if (!checked.ok()) return checked;
      if (anyDepth || path.steps.empty()) {
        return syntaxError(
            "'@" + std::string(name) + "' must follow an element step", at);
      }
      path.attribute = std::string(name);
      if (i < size && !(i + 1 == size && xpath[i] == '/')) {
        return syntaxError(
            "'@" + std::string(name) + "' must be the last step of the path",
            at);
      }
      break;
    }
    StrictStep step;
    step.anyDepth = anyDepth;
    const size_t begin = i;
    std::string_view name;
    Outcome read = readElementName(xpath, i, name, "expected an element name");
    if (!read.ok()) {
      if (startsWith(xpath, begin, "text()")) {
        return unsupported(
            "'text()' as a step (the last element's content is what is set)",
            begin);
      }
      return read;
    }
    step.name = std::string(name);
    while (i < size && xpath[i] == '[') {
      Outcome parsed = parseBrackets(xpath, i, step.predicates);
      if (!parsed.ok()) return parsed;
      if (step.predicates.size() > 32) {
        return syntaxError("more than 32 conditions on one step", i);
      }
    }
    // After a [last()] at most one element is left: a later [1] or
    // [last()] keeps it, and a later [N] would select nothing.
    bool last = false;
    for (size_t k = 0; k < step.predicates.size();) {
      const Predicate& p = step.predicates[k];
      if (last && p.kind == Predicate::Kind::kPosition) {
        if (!p.last && p.position != 1) {
          return unsupported("a position other than 1 after [last()]", begin);
        }
        step.predicates.erase(step.predicates.begin() + k);
        continue;
      }
      last = last || p.last;
      ++k;
    }
    if (i < size && xpath[i] != '/') {
      const std::string what = unsupportedAt(xpath, i, i);
      if (!what.empty()) return unsupported(what, i);
      return syntaxError(std::string("unexpected '") + xpath[i] + "'", i);
    }
    step.text = std::string(xpath.substr(begin, i - begin));
    step.end = i;
    path.steps.push_back(std::move(step));
  }
  if (path.steps.empty()) {
    Outcome outcome;
    outcome.reason = Reason::kNoElements;
    return outcome;
  }
  return Outcome::success();
}

}  // namespace tagsplice
