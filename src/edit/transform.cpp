// Reading a transform: its elements walked with the markup lexer, each
// element's path made from its parent's, its own name and its locator, and
// each element that carries xdt:Transform kept as a step.
#include "transform.h"

#include <algorithm>

#include "markup_lexer.h"

namespace tagsplice {
namespace {

// Ties a verb's spelling in the transform to its enum value. The comparison is by exact text, so
// "remove" is not "Remove".
struct VerbName {
  const char* name;
  TransformVerb verb;
};

constexpr VerbName kVerbs[] = {
    {"Replace", TransformVerb::kReplace},
    {"Remove", TransformVerb::kRemove},
    {"RemoveAll", TransformVerb::kRemoveAll},
    {"Insert", TransformVerb::kInsert},
    {"InsertIfMissing", TransformVerb::kInsertIfMissing},
    {"InsertBefore", TransformVerb::kInsertBefore},
    {"InsertAfter", TransformVerb::kInsertAfter},
    {"SetAttributes", TransformVerb::kSetAttributes},
    {"RemoveAttributes", TransformVerb::kRemoveAttributes},
    {"CommentOut", TransformVerb::kCommentOut},
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isXmlBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlBlank(text.back())) text.remove_suffix(1);
  return text;
}

// "Name(arguments)": the name, and the arguments split on commas outside
// parentheses and quotes. False when the parentheses do not close at the end.
bool readCall(std::string_view text, std::string& name,
              std::vector<std::string>& arguments, bool& hasArguments) {
  // For "SetAttributes(a, b)" the name is "SetAttributes" and the arguments are "a" and "b".
  // Without a parenthesis the whole text is the name, since substr up to npos takes everything,
  // and the argument list stays empty.
  text = trimmed(text);
  const size_t open = text.find('(');
  name = std::string(trimmed(text.substr(0, open)));
  arguments.clear();
  hasArguments = open != std::string_view::npos;
  if (!hasArguments) return true;
  if (text.back() != ')') return false;
  // The text ends in ')' here, so it is at least open + 2 long and the length cannot wrap:
  // "Match(name)" has 11 characters with '(' at 5, which leaves 11 - 5 - 2 = 4 for "name".
  const std::string_view inside = text.substr(open + 1, text.size() - open - 2);
  int depth = 0;
  char quote = '\0';
  size_t from = 0;
  // The loop runs one step past the end and reads a comma there, so the last argument is stored by
  // the same branch as the others. Empty arguments are dropped: "a,,b" gives two.
  for (size_t k = 0; k <= inside.size(); ++k) {
    const char c = k < inside.size() ? inside[k] : ',';
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      const std::string_view one = trimmed(inside.substr(from, k - from));
      if (!one.empty()) arguments.emplace_back(one);
      from = k + 1;
    }
  }
  return true;
}

// The body of a locator's call: what stands between its parentheses.
std::string_view callBody(std::string_view text) {
  text = trimmed(text);
  const size_t open = text.find('(');
  if (open == std::string_view::npos || text.back() != ')') return {};
  return trimmed(text.substr(open + 1, text.size() - open - 2));
}

// What the lexer reads of one transform element.
struct Element {
  size_t begin = 0;
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
};

// The namespace scope of the walk: prefix and URI, innermost last.
using Scope = std::vector<std::pair<std::string, std::string>>;

// The search starts at the innermost declaration and the first one with this prefix decides, so an
// inner element that binds the prefix to another URI hides an outer XDT binding.
bool isXdtPrefix(const Scope& scope, std::string_view prefix) {
  for (auto it = scope.rbegin(); it != scope.rend(); ++it) {
    if (it->first == prefix) return it->second == kXdtNamespace;
  }
  return false;
}

// Whether attribute `name` is in the XDT namespace in `scope`.
bool isXdtName(const Scope& scope, std::string_view name) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view prefix = name.substr(0, colon);
  return prefix != "xmlns" && isXdtPrefix(scope, prefix);
}

bool isDeclaration(std::string_view name) {
  return name == "xmlns" || name.compare(0, 6, "xmlns:") == 0;
}

// The value of the XDT attribute `local` of `element`, or false.
bool xdtValue(const Element& element, const Scope& scope,
              std::string_view local, std::string& value) {
  for (const auto& [name, raw] : element.attributes) {
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos && name.substr(colon + 1) == local &&
        isXdtName(scope, name)) {
      value.clear();
      appendDecoded(raw, true, std::string::npos, value);
      return true;
    }
  }
  return false;
}

// [@a='v' and @b='w'] for Match(a,b), with the element's own values.
Outcome matchCondition(const Element& element,
                       const std::vector<std::string>& names,
                       std::string& condition) {
  condition.clear();
  for (const std::string& wanted : names) {
    const auto it = std::find_if(
        element.attributes.begin(), element.attributes.end(),
        [&](const auto& attribute) { return attribute.first == wanted; });
    if (it == element.attributes.end()) {
      return transformFailure(TransformProblem::kMatchAttribute, wanted);
    }
    std::string value;
    appendDecoded(it->second, true, std::string::npos, value);
    // An XPath string literal has no escape for its own quote, so a value holding an apostrophe is
    // put in double quotes, and one holding both kinds cannot be written and fails.
    const bool apostrophe = value.find('\'') != std::string::npos;
    if (apostrophe && value.find('"') != std::string::npos) {
      return transformFailure(TransformProblem::kBothQuotes, wanted);
    }
    const char quote = apostrophe ? '"' : '\'';
    condition += condition.empty() ? "[" : " and ";
    condition += "@" + wanted + "=" + quote + value + quote;
  }
  if (!condition.empty()) condition += "]";
  return Outcome::success();
}

// The element's path: `parent`'s, its name, and its locator.
Outcome pathOf(const Element& element, const Scope& scope,
               const std::string& parent, std::string& xpath, bool& byXPath) {
  byXPath = false;
  xpath = parent + "/" + std::string(element.name);
  std::string locator;
  if (!xdtValue(element, scope, "Locator", locator)) return Outcome::success();
  std::string name;
  std::vector<std::string> arguments;
  bool hasArguments = false;
  readCall(locator, name, arguments, hasArguments);
  const std::string_view body = callBody(locator);
  if (name == "Match" && hasArguments) {
    std::string condition;
    Outcome outcome = matchCondition(element, arguments, condition);
    xpath += condition;
    return outcome;
  }
  if (name == "Condition" && !body.empty()) {
    xpath += "[" + std::string(body) + "]";
    return Outcome::success();
  }
  if (name == "XPath" && !body.empty()) {
    // An XPath locator takes the place of the element's own name instead of narrowing it. The flag
    // lets makeStep know that the parent's path no longer tells where an Insert goes.
    byXPath = true;
    xpath = body.front() == '/' ? std::string(body)
                                : parent + "/" + std::string(body);
    return Outcome::success();
  }
  return transformFailure(TransformProblem::kUnknownLocator, locator);
}

// `xpath` read into `path`, its prefixes bound to what `scope` declares
// ("_defaultNamespace" to the default namespace) when it uses any.
Outcome readPath(const std::string& xpath, const Scope& scope,
                 StrictPath& path) {
  Outcome outcome = parseStrictPath(xpath, path);
  if (!outcome.ok()) {
    Outcome failure = transformFailure(TransformProblem::kPath, "", xpath);
    // The grammar's own facts are carried into the transform failure, so the caller keeps both the
    // path as made and what was wrong in its syntax. This relies on a failed parse carrying
    // PathSyntaxFacts.
    failure.get<TransformFacts>()->syntax = *outcome.get<PathSyntaxFacts>();
    return failure;
  }
  // Without a colon there is no prefix to bind and the path is left as parsed. A colon inside a
  // quoted value also leads to the binding below.
  if (xpath.find(':') == std::string::npos) return Outcome::success();
  Bindings bindings;
  for (const auto& [prefix, uri] : scope) {
    if (uri.empty() || uri == kXdtNamespace) continue;
    bindings.emplace_back(prefix.empty() ? "_defaultNamespace" : prefix, uri);
  }
  // The innermost declaration of a prefix wins: it is looked up first.
  std::reverse(bindings.begin(), bindings.end());
  return bindNamespaces(bindings, path);
}

// `transform`[begin, end) without the XDT attributes and declarations of
// its tags, after as many blanks as begin's column.
std::string cleanFragment(std::string_view transform, size_t begin, size_t end,
                          const Scope& scope) {
  // The padding preserves the element's column: readFragment later measures it as the item's base,
  // and layOut needs it to take the right number of blanks off the following lines. A tab before
  // the element counts as one blank.
  size_t lineStart = begin;
  while (lineStart > 0 && transform[lineStart - 1] != '\n') --lineStart;
  std::string out(begin - lineStart, ' ');
  size_t copied = begin;
  MarkupLexer lexer(transform.substr(0, end), begin);
  MarkupToken token;
  Scope inner = scope;
  while (lexer.next(token)) {
    if (token.kind != MarkupKind::kStartTag) continue;
    // A first pass over the tag collects its declarations, because an attribute may stand before
    // the declaration of its own prefix. Testing names in one pass would miss an xdt:Transform
    // written ahead of xmlns:xdt.
    for (const auto& [name, value] : attributesOf(transform, token.begin)) {
      if (name.compare(0, 6, "xmlns:") == 0) {
        inner.emplace_back(std::string(name.substr(6)), std::string(value));
      }
    }
    for (const auto& [name, value] : attributesOf(transform, token.begin)) {
      const bool xdtDeclaration =
          name.compare(0, 6, "xmlns:") == 0 && value == kXdtNamespace;
      if (!xdtDeclaration && !isXdtName(inner, name)) continue;
      // The cut starts at the blanks before the name and ends one past the value, on the closing
      // quote, so no gap is left in the tag. Bytes between two cuts are copied from `copied`
      // onward unchanged.
      size_t from = static_cast<size_t>(name.data() - transform.data());
      while (from > token.begin && isXmlBlank(transform[from - 1])) --from;
      const size_t to = static_cast<size_t>(value.data() - transform.data()) +
                        value.size() + 1;
      out.append(transform.substr(copied, from - copied));
      copied = to;
    }
  }
  out.append(transform.substr(copied, end - copied));
  return out;
}

// An open element of the walk.
struct Frame {
  std::string xpath;
  size_t scopeSize = 0;
  size_t step = std::string::npos;  // its step, when it has one
  size_t begin = 0;
};

// Makes the step of `element` (which carries xdt:Transform `verb`).
Outcome makeStep(std::string_view transform, const Element& element,
                 const Scope& scope, const std::string& verb,
                 const std::string& parent, const std::string& xpath,
                 bool byXPath, TransformStep& step) {
  bool hasArguments = false;
  readCall(verb, step.verbName, step.arguments, hasArguments);
  const auto known =
      std::find_if(std::begin(kVerbs), std::end(kVerbs),
                   [&](const VerbName& v) { return step.verbName == v.name; });
  if (known == std::end(kVerbs) ||
      (!hasArguments && verb.find(')') != std::string::npos)) {
    return transformFailure(TransformProblem::kUnknownVerb, verb);
  }
  step.verb = known->verb;
  step.xpath = xpath;
  // Insert goes into the parent's first match or, with an XPath locator,
  // into what that path selects.
  step.parentXpath = byXPath ? xpath : parent;
  Outcome outcome = readPath(xpath, scope, step.path);
  // The parent path is empty for the outermost element, and an empty path is not parsed.
  // TransformRun::insert rejects an Insert there when the step is applied.
  if (outcome.ok() && !step.parentXpath.empty()) {
    outcome = readPath(step.parentXpath, scope, step.parentPath);
  }
  if (!outcome.ok()) return outcome;
  if (step.verb == TransformVerb::kInsertBefore ||
      step.verb == TransformVerb::kInsertAfter) {
    const std::string_view body = callBody(verb);
    if (body.empty()) {
      return transformFailure(TransformProblem::kNoArgument, step.verbName);
    }
    // A relative argument is taken from the parent's path: under "/a/b", InsertBefore(c) names
    // "/a/b/c". The body is used whole, because splitting on commas could break the expression.
    step.argumentXpath = body.front() == '/' ? std::string(body)
                                             : parent + "/" + std::string(body);
    outcome = readPath(step.argumentXpath, scope, step.argumentPath);
    if (!outcome.ok()) return outcome;
  }
  // Values are kept as written, entity references included, so setAttributes can put them into
  // another tag without escaping them a second time.
  for (const auto& [name, value] : element.attributes) {
    if (isDeclaration(name) || isXdtName(scope, name)) continue;
    step.attributes.emplace_back(std::string(name), std::string(value));
  }
  step.at = offsetAt(element.begin);
  locate(transform, true, step.at);
  return Outcome::success();
}

// Whether `verb` reads arguments.
bool takesArguments(TransformVerb verb) {
  return verb == TransformVerb::kSetAttributes ||
         verb == TransformVerb::kRemoveAttributes ||
         verb == TransformVerb::kInsertBefore ||
         verb == TransformVerb::kInsertAfter;
}

// Adds to `notes` the warnings of `element` (at path `xpath`): an xdt:
// attribute that is neither Transform nor Locator, and arguments given to
// a verb that takes none.
void noteElement(std::string_view transform, const Element& element,
                 const Scope& scope, const std::string& xpath,
                 std::vector<TransformNote>& notes) {
  Position at = offsetAt(element.begin);
  locate(transform, true, at);
  std::string verb;
  const bool transforms = xdtValue(element, scope, "Transform", verb);
  std::string verbName;
  std::vector<std::string> arguments;
  bool hasArguments = false;
  if (transforms) readCall(verb, verbName, arguments, hasArguments);
  for (const auto& [name, value] : element.attributes) {
    if (!isXdtName(scope, name)) continue;
    const std::string_view local = name.substr(name.find(':') + 1);
    if (local == "Transform" || local == "Locator") continue;
    TransformNote note;
    note.kind = TransformNote::Kind::kUnknownAttribute;
    note.at = at;
    note.verb = verbName;
    note.xpath = xpath;
    note.name = std::string(name);
    notes.push_back(std::move(note));
  }
  // Empty parentheses, as in Replace(), draw no warning. A verb that is not in the table is left
  // to makeStep, which fails on it.
  if (!hasArguments || callBody(verb).empty()) return;
  const auto known =
      std::find_if(std::begin(kVerbs), std::end(kVerbs),
                   [&](const VerbName& v) { return verbName == v.name; });
  if (known == std::end(kVerbs) || takesArguments(known->verb)) return;
  TransformNote note;
  note.kind = TransformNote::Kind::kArgumentsIgnored;
  note.at = at;
  note.verb = verbName;
  note.xpath = xpath;
  note.name = "(" + std::string(callBody(verb)) + ")";
  notes.push_back(std::move(note));
}

}  // namespace

// The facts travel inside the outcome, and callers such as readPath and checkDocument fetch them
// again with get to add details. The position is not set here; readTransform fills it in for
// failures while reading.
Outcome transformFailure(TransformProblem problem, std::string name,
                         std::string path) {
  TransformFacts facts;
  facts.problem = problem;
  facts.name = std::move(name);
  facts.path = std::move(path);
  return Outcome::failure(Reason::kTransform, std::move(facts));
}

// Steps are appended at start tags, so an outer step precedes the ones nested in it, though its
// fragment is filled in only at its end tag. On failure `steps` may hold a part of the transform,
// while `notes` is left untouched.
Outcome readTransform(std::string_view transform,
                      std::vector<TransformStep>& steps,
                      std::vector<TransformNote>* notes) {
  steps.clear();
  std::vector<TransformNote> heard;
  MarkupLexer lexer(transform, 0, LexRules::kDocument);
  MarkupToken token;
  Scope scope;
  std::vector<Frame> open;
  bool declared = false;
  while (lexer.next(token)) {
    if (token.kind == MarkupKind::kEndTag && !open.empty()) {
      const Frame& frame = open.back();
      if (frame.step != std::string::npos) {
        // Has to come before the scope is cut back: the element's own declarations are needed to
        // recognise the XDT attributes in its tags.
        steps[frame.step].fragment =
            cleanFragment(transform, frame.begin, token.end, scope);
      }
      scope.resize(frame.scopeSize);
      open.pop_back();
      continue;
    }
    if (token.kind != MarkupKind::kStartTag) continue;
    Element element;
    element.begin = token.begin;
    element.name = token.name;
    element.attributes = attributesOf(transform, token.begin);
    Frame frame;
    frame.scopeSize = scope.size();
    frame.begin = token.begin;
    for (const auto& [name, value] : element.attributes) {
      if (!isDeclaration(name)) continue;
      // "xmlns" has 5 characters and gives the empty prefix; for "xmlns:xdt" the prefix starts at
      // 6. The declarations go in before any attribute is tested, since they hold for the element
      // that carries them.
      scope.emplace_back(name.size() > 5 ? std::string(name.substr(6)) : "",
                         std::string(value));
      declared = declared || value == kXdtNamespace;
    }
    const std::string parent = open.empty() ? "" : open.back().xpath;
    bool byXPath = false;
    Outcome outcome = pathOf(element, scope, parent, frame.xpath, byXPath);
    if (outcome.ok()) noteElement(transform, element, scope, frame.xpath, heard);
    std::string verb;
    if (outcome.ok() && xdtValue(element, scope, "Transform", verb)) {
      steps.emplace_back();
      outcome = makeStep(transform, element, scope, verb, parent, frame.xpath,
                         byXPath, steps.back());
      frame.step = steps.size() - 1;
      // A self-closing element has no end tag to complete it, so its fragment is made here and,
      // below, its declarations leave the scope at once.
      if (token.selfClosing) {
        steps.back().fragment =
            cleanFragment(transform, token.begin, token.end, scope);
      }
    }
    if (!outcome.ok()) {
      outcome.at = offsetAt(token.begin);
      locate(transform, true, outcome.at);
      return outcome;
    }
    if (token.selfClosing) {
      scope.resize(frame.scopeSize);
    } else {
      open.push_back(std::move(frame));
    }
  }
  if (!lexer.error().ok()) {
    Outcome outcome = lexer.error();
    locate(transform, true, outcome);
    return outcome;
  }
  if (!declared) {
    steps.clear();
    heard.clear();
  }
  // Notes are gathered in a local list and appended here, after the last point of failure. What
  // the caller's list already held stays.
  if (notes != nullptr) {
    for (TransformNote& note : heard) notes->push_back(std::move(note));
  }
  return Outcome::success();
}

}  // namespace tagsplice
