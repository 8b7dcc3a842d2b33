/*
 * Parses a path from left to right into element steps, each with its conditions, and an optional
 * final attribute. One index is handed by reference from the main loop to the name and condition
 * readers, and each leaves it just past what it consumed. The first error ends the parse and
 * carries its position in the path; no document is consulted.
 */
#include "strict_path.h"

#include "markup_lexer.h"

namespace tagsplice {
namespace {

// `at` is an offset from 0 but is reported counting from 1. It may equal the path's length: "a["
// fails at offset 2 and reports 3.
Outcome syntaxError(std::string what, size_t at) {
  Outcome outcome;
  outcome.reason = Reason::kPathSyntax;
  outcome.subject = std::move(what);
  outcome.count = at + 1;
  return outcome;
}

// Lists just the bytes that end a name. Anything else, such as '*' in the middle or a non-ASCII
// byte, is read as part of it and left for checkName to judge, so the error can quote the whole
// word.
bool isNameByte(char c) {
  return c != '/' && c != '[' && c != ']' && c != '@' && c != '=' && c != '"' &&
         c != '\'' && c != ' ' && c != '\t' && c != '\n' && c != '\r' &&
         c != '>' && c != '<';
}

// Reads a name (or "*") at path[i]; empty when there is none.
std::string_view readName(std::string_view path, size_t& i) {
  const size_t begin = i;
  // A leading '*' is a complete name by itself: in "*b" the 'b' stays unread and the caller
  // rejects it.
  if (i < path.size() && path[i] == '*') {
    ++i;
    return path.substr(begin, 1);
  }
  while (i < path.size() && isNameByte(path[i])) ++i;
  return path.substr(begin, i - begin);
}

// Fails for a name read at path[begin] that is neither "*" nor an XML name
// (a prefix allowed).
Outcome checkName(std::string_view name, size_t begin, const char* what) {
  // An empty name passes because the callers report that case with messages of their own.
  if (name.empty() || name == "*" || isQualifiedName(name)) {
    return Outcome::success();
  }
  return syntaxError(
      "'" + std::string(name) + "' is no " + what + " name", begin);
}

// Expects path[i] to be '[' and on success leaves `i` just past the matching ']'. On failure `p`
// may be partly filled. Accepted forms include [3], [c], [c/@a='v'] and [.='v'].
Outcome parsePredicate(std::string_view path, size_t& i, Predicate& p) {
  const size_t open = i;  // at '['
  ++i;
  // No XML name starts with a digit, so a digit here can only begin a position.
  if (i < path.size() && path[i] >= '0' && path[i] <= '9') {
    size_t n = 0;
    while (i < path.size() && path[i] >= '0' && path[i] <= '9') {
      n = n * 10 + static_cast<size_t>(path[i] - '0');
      // Checked after each digit: 1000000000 is accepted and 1000000001 is refused.
      if (n > 1000000000) return syntaxError("position too large", i);
      ++i;
    }
    if (i >= path.size() || path[i] != ']') {
      return syntaxError("expected ']' after the position", i);
    }
    // `i` is past the digits by now, so the error points back at the first of them. Leading zeros
    // are harmless: [01] is position 1.
    if (n == 0) return syntaxError("positions count from 1", open + 1);
    ++i;
    p.kind = Predicate::Kind::kPosition;
    p.position = n;
    p.text = std::string(path.substr(open, i - open));
    return Outcome::success();
  }
  // The node the condition looks at: ".", "@a", "c", "c/d", "c/@a".
  if (i < path.size() && path[i] == '.') {
    ++i;
  } else {
    // Each turn reads one part. Names collect in `children` until no '/' follows or an attribute
    // ends the list: c/d/@a gives the children c and d and the attribute a. A '/' demands another
    // part, so [c/] fails.
    while (true) {
      if (i < path.size() && path[i] == '@') {
        ++i;
        const size_t begin = i;
        const std::string_view name = readName(path, i);
        // '*' is refused for an attribute, though it is accepted as a child element's name.
        if (name.empty() || name == "*") {
          return syntaxError("expected an attribute name after '@'", i);
        }
        Outcome checked = checkName(name, begin, "attribute");
        if (!checked.ok()) return checked;
        p.attribute = std::string(name);
        break;
      }
      const size_t begin = i;
      const std::string_view name = readName(path, i);
      if (name.empty()) return syntaxError("expected a name in '[...]'", i);
      Outcome checked = checkName(name, begin, "element");
      if (!checked.ok()) return checked;
      p.children.emplace_back(name);
      if (i < path.size() && path[i] == '/') {
        ++i;
        continue;
      }
      break;
    }
  }
  if (i < path.size() && path[i] == ']') {
    if (p.self()) return syntaxError("'[.]' needs '=' and a value", i);
    p.kind = Predicate::Kind::kExists;
    ++i;
    p.text = std::string(path.substr(open, i - open));
    return Outcome::success();
  }
  if (i >= path.size() || path[i] != '=') {
    return syntaxError("expected '=' or ']'", i);
  }
  ++i;
  if (i < path.size() && (path[i] == '"' || path[i] == '\'')) {
    const char quote = path[i];
    // The value runs to the next quote of the same kind, with no escapes. It may hold ']' and the
    // other kind of quote.
    const size_t close = path.find(quote, i + 1);
    if (close == std::string_view::npos) {
      return syntaxError("the quoted value never ends", i);
    }
    p.value = std::string(path.substr(i + 1, close - i - 1));
    i = close + 1;
    if (i >= path.size() || path[i] != ']') {
      return syntaxError("expected ']' after the quoted value", i);
    }
  } else {
    // An unquoted value is everything up to the first ']', spaces included; [c=] compares with an
    // empty value.
    const size_t close = path.find(']', i);
    if (close == std::string_view::npos) {
      return syntaxError("'[' is never closed", open);
    }
    p.value = std::string(path.substr(i, close - i));
    i = close;
  }
  ++i;
  p.kind = Predicate::Kind::kValue;
  p.text = std::string(path.substr(open, i - open));
  return Outcome::success();
}

}  // namespace

// Resets `path` first, so nothing of an earlier parse remains; after a failure it may hold the
// steps read so far.
Outcome parseStrictPath(std::string_view xpath, StrictPath& path) {
  path = StrictPath();
  size_t i = 0;
  const size_t size = xpath.size();
  while (i < size) {
    bool anyDepth = false;
    // The first step may go without its '/', so "a/b" and "/a/b" give the same steps.
    if (xpath[i] == '/') {
      ++i;
      if (i < size && xpath[i] == '/') {
        anyDepth = true;
        ++i;
      }
    } else if (i > 0) {
      return syntaxError("expected '/' between steps", i);
    }
    // One trailing '/' is ignored: "/a/" reads as "/a", while "/a//" fails.
    if (i >= size) {
      if (anyDepth) return syntaxError("'//' needs a step after it", i);
      break;  // a trailing '/'
    }
    if (xpath[i] == '@') {
      const size_t at = i;
      ++i;
      const std::string_view name = readName(xpath, i);
      if (name.empty() || name == "*") {
        return syntaxError("expected an attribute name after '@'", i);
      }
      Outcome checked = checkName(name, at + 1, "attribute");
      if (!checked.ok()) return checked;
      // An attribute needs an element step directly before it, so "@a", "//@a" and "b//@a" are all
      // refused.
      if (anyDepth || path.steps.empty()) {
        return syntaxError(
            "'@" + std::string(name) + "' must follow an element step", at);
      }
      path.attribute = std::string(name);
      // A single '/' may still follow: "/a/@b/" passes and "/a/@b/c" fails.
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
    step.name = std::string(readName(xpath, i));
    if (step.name.empty()) return syntaxError("expected an element name", i);
    Outcome checked = checkName(step.name, begin, "element");
    if (!checked.ok()) return checked;
    while (i < size && xpath[i] == '[') {
      Predicate predicate;
      Outcome parsed = parsePredicate(xpath, i, predicate);
      if (!parsed.ok()) return parsed;
      step.predicates.push_back(std::move(predicate));
      // Tested after the push, so 32 conditions pass and the 33rd fails.
      if (step.predicates.size() > 32) {
        return syntaxError("more than 32 conditions on one step", i);
      }
    }
    if (i < size && xpath[i] != '/') {
      return syntaxError(std::string("unexpected '") + xpath[i] + "'", i);
    }
    // The step's own source without its slashes: "//a[1]/b" gives "a[1]" and then "b".
    step.text = std::string(xpath.substr(begin, i - begin));
    path.steps.push_back(std::move(step));
  }
  // Reached for an empty path and for "/" alone; this reason carries no position.
  if (path.steps.empty()) {
    Outcome outcome;
    outcome.reason = Reason::kNoElements;
    return outcome;
  }
  return Outcome::success();
}

}  // namespace tagsplice
