#include "edit_spans.h"

#include <algorithm>
#include <functional>

#include "attributes.h"
#include "markup_lexer.h"
#include "tag_search.h"
#include "xml_chars.h"

namespace tagsplice {
namespace {


// The blanks before `at` on its line, when only blanks stand there.
// Reads back from `at` only over the blanks (not the whole line), so that
// targets on one long line cost no more than their own indentation.
bool aloneBefore(std::string_view document, size_t at,
                 std::string_view& indent) {
  size_t start = at;
  while (start > 0 && isIndentBlank(document[start - 1])) --start;
  if (start > 0 && document[start - 1] != '\n') return false;
  indent = document.substr(start, at - start);
  return true;
}

// The quote the attributes of the (well-formed) opening tag at `tagStart`
// use: its first attribute's; '\0' when it has none.
char quoteOf(std::string_view document, size_t tagStart) {
  char quote = '\0';
  forEachAttribute(document, tagStart, [&](const TagAttribute& attribute) {
    quote = attribute.quote;
    return false;
  });
  return quote;
}

// What the document shows of its own layout.
struct Layout {
  std::string lineEnd = "\n";
  std::string unit = "  ";  // one level of indentation
};

Layout layoutOf(std::string_view document) {
  Layout layout;
  const size_t newline = document.find('\n');
  if (newline != npos && newline > 0 && document[newline - 1] == '\r') {
    layout.lineEnd = "\r\n";
  }
  // The first indented line that starts with markup shows one level.
  size_t seen = 0;
  for (size_t at = newline; at != npos && seen < 10000;
       at = document.find('\n', at + 1), ++seen) {
    size_t i = at + 1;
    while (i < document.size() && isIndentBlank(document[i])) ++i;
    if (i > at + 1 && i < document.size() && document[i] == '<') {
      layout.unit = std::string(document.substr(at + 1, i - at - 1));
      break;
    }
  }
  return layout;
}

// A direct child element of the parent, as the lexer saw it.
struct Child {
  size_t begin = npos;
  size_t end = npos;     // past its closing tag (or its one tag)
  size_t tagEnd = npos;  // past its opening tag
  bool selfClosing = false;
  std::string_view name;
};

struct Children {
  Child last;       // the last child element
  Child lastNamed;  // the last one named like the element to make
  bool namedHasChildren = false;
  bool namedMultiline = false;  // its children stand on lines of their own
};

Children childrenOf(std::string_view document, const Target& parent,
                    std::string_view name) {
  Children found;
  if (parent.emptyElement) return found;
  MarkupLexer lexer(document.substr(0, parent.contentEnd), parent.contentBegin);
  MarkupToken token;
  int depth = 0;
  Child current;
  bool currentNamed = false;
  while (lexer.next(token)) {
    if (token.kind == MarkupKind::kStartTag) {
      if (depth == 0) {
        current = Child();
        current.begin = token.begin;
        current.tagEnd = token.end;
        current.selfClosing = token.selfClosing;
        current.name = token.name;
        currentNamed = token.name == name;
        if (currentNamed) {
          found.namedHasChildren = false;
          found.namedMultiline = false;
        }
      } else if (depth == 1 && currentNamed) {
        found.namedHasChildren = true;
        std::string_view indent;
        if (aloneBefore(document, token.begin, indent)) {
          found.namedMultiline = true;
        }
      }
      if (token.selfClosing) {
        if (depth == 0) {
          current.end = token.end;
          found.last = current;
          if (currentNamed) found.lastNamed = current;
        }
      } else {
        ++depth;
      }
    } else if (token.kind == MarkupKind::kEndTag) {
      --depth;
      if (depth == 0) {
        current.end = token.end;
        found.last = current;
        if (currentNamed) found.lastNamed = current;
      }
    }
  }
  return found;
}

// An element to make, and what goes inside it.
struct NewElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<NewElement> children;
  std::string text;

  NewElement(std::string n) : name(std::move(n)) {}
  NewElement(NewElement&&) = default;
  NewElement& operator=(NewElement&&) = default;
  // Takes its descendants apart level by level, however deep they go.
  ~NewElement() {
    std::vector<NewElement> pending = std::move(children);
    while (!pending.empty()) {
      std::vector<NewElement> inner = std::move(pending.back().children);
      pending.pop_back();
      for (NewElement& child : inner) pending.push_back(std::move(child));
    }
  }
};

void setAttribute(NewElement& element, const std::string& name,
                  std::string value) {
  for (auto& attribute : element.attributes) {
    if (attribute.first == name) {
      attribute.second = std::move(value);
      return;
    }
  }
  element.attributes.emplace_back(name, std::move(value));
}

NewElement& childNamed(NewElement& element, const std::string& name) {
  for (NewElement& child : element.children) {
    if (child.name == name) return child;
  }
  element.children.push_back(NewElement(name));
  return element.children.back();
}

struct Style {
  Layout layout;
  char quote = '"';
  std::string emptyEnd = " />";  // how a childless element ends
  bool multiline = true;
};

// Appends the opening tag of `element` to `out`; true when it holds nothing
// (then it is written whole).
bool openTag(const NewElement& element, const Style& style, std::string& out) {
  out += '<';
  out += element.name;
  for (const auto& attribute : element.attributes) {
    out += ' ';
    out += attribute.first;
    out += '=';
    out += style.quote;
    out += attribute.second;
    out += style.quote;
  }
  if (element.children.empty() && element.text.empty()) {
    if (style.emptyEnd == "></>") {
      out += "></" + element.name + ">";
    } else {
      out += style.emptyEnd;
    }
    return true;
  }
  out += '>';
  out += element.text;
  return false;
}

// `element` written out, its lines (multiline) indented one unit more per
// level from `indent`: in one pass, however deep it goes.
std::string serialize(const NewElement& element, const std::string& indent,
                      const Style& style) {
  std::string out;
  if (openTag(element, style, out)) return out;
  struct Open {
    const NewElement* element;
    size_t next;  // its next child to write
  };
  std::vector<Open> open{{&element, 0}};
  std::string inner = indent;  // the indentation of the top's children
  inner += style.layout.unit;
  while (!open.empty()) {
    Open& top = open.back();
    const NewElement& current = *top.element;
    if (top.next < current.children.size()) {
      const NewElement& child = current.children[top.next++];
      if (style.multiline) out += style.layout.lineEnd + inner;
      if (!openTag(child, style, out)) {
        open.push_back({&child, 0});
        inner += style.layout.unit;
      }
      continue;
    }
    inner.resize(inner.size() - style.layout.unit.size());
    if (style.multiline && !current.children.empty()) {
      out += style.layout.lineEnd;
      out += inner;
    }
    out += "</" + current.name + ">";
    open.pop_back();
  }
  return out;
}

// The splice that puts what `render` makes (for the indentation of its
// lines, and whether it may take lines of its own) after the last child of
// `parent` (`last`; none when its begin is npos), laid out like the
// document: on a line of its own where the children or the parent stand on
// theirs, inline where they share a line.
Splice placeLastChild(
    std::string_view document, const Target& parent, const Child& last,
    const Layout& layout,
    const std::function<std::string(const std::string&, bool)>& render) {
  std::string_view parentIndent;
  const bool parentAlone =
      aloneBefore(document, parent.openBegin, parentIndent);
  const std::string& lineEnd = layout.lineEnd;
  if (last.begin != npos) {
    std::string_view indent;
    if (aloneBefore(document, last.begin, indent)) {
      return {
          last.end, last.end,
          lineEnd + std::string(indent) + render(std::string(indent), true)};
    }
    return {last.end, last.end, render("", false)};
  }
  const std::string childIndent = std::string(parentIndent) + layout.unit;
  if (parent.emptyElement) {
    size_t at = parent.openEnd - 2;  // the '/'
    while (at > parent.openBegin && isXmlBlank(document[at - 1])) --at;
    const std::string close = "</" + std::string(parent.name) + ">";
    if (parentAlone) {
      return {at, parent.openEnd,
              ">" + lineEnd + childIndent + render(childIndent, true) +
                  lineEnd + std::string(parentIndent) + close};
    }
    return {at, parent.openEnd, ">" + render("", false) + close};
  }
  const std::string_view content = document.substr(
      parent.contentBegin, parent.contentEnd - parent.contentBegin);
  const size_t newline = content.rfind('\n');
  if (newline == npos && parentAlone &&
      std::all_of(content.begin(), content.end(), isIndentBlank)) {
    // <p></p> on a line of its own: the child goes on a line of its own.
    return {parent.contentBegin, parent.contentEnd,
            lineEnd + childIndent + render(childIndent, true) + lineEnd +
                std::string(parentIndent)};
  }
  if (newline == npos) {
    return {parent.contentEnd, parent.contentEnd, render("", false)};
  }
  bool blankTail = true;
  for (size_t i = newline + 1; i < content.size(); ++i) {
    if (!isLineBlank(content[i])) blankTail = false;
  }
  if (blankTail) {
    const size_t at = parent.contentBegin + newline + 1;
    return {at, at, childIndent + render(childIndent, true) + lineEnd};
  }
  return {parent.contentEnd, parent.contentEnd,
          lineEnd + childIndent + render(childIndent, true) + lineEnd +
              std::string(parentIndent)};
}

}  // namespace

std::string escapeText(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += quote == '"' ? "&quot;" : "\"";
        break;
      case '\'':
        out += quote == '\'' ? "&apos;" : "'";
        break;
      case '\t':
        out += quote != '\0' ? "&#9;" : "\t";
        break;
      case '\n':
        out += quote != '\0' ? "&#10;" : "\n";
        break;
      case '\r':
        out += quote != '\0' ? "&#13;" : "\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Splice replaceSplice(std::string_view document, const Target& target,
                     bool attribute, std::string text) {
  if (attribute) return {target.valueBegin, target.valueEnd, std::move(text)};
  if (!target.emptyElement) {
    return {target.contentBegin, target.contentEnd, std::move(text)};
  }
  // <name .../> becomes <name ...>text</name>: the '/' and '>' give way.
  const size_t slash = target.openEnd - 2;
  (void)document;
  return {slash, target.openEnd,
          ">" + text + "</" + std::string(target.name) + ">"};
}

Splice deleteSplice(std::string_view document, const Target& target,
                    bool attribute) {
  if (attribute) {
    // The attribute whose value it is, with the blanks before its name.
    Splice splice(target.valueBegin, target.valueEnd, "");
    forEachAttribute(document, target.openBegin,
                     [&](const TagAttribute& found) {
                       if (found.valueBegin != target.valueBegin) return true;
                       splice.begin = found.blanks;
                       splice.end = found.valueEnd + 1;
                       return false;
                     });
    return splice;
  }
  size_t begin = target.openBegin;
  size_t end = target.closeEnd;
  std::string_view indent;
  if (aloneBefore(document, begin, indent)) {
    size_t after = end;
    while (after < document.size() && isLineBlank(document[after])) ++after;
    if (after < document.size() && document[after] == '\n') {
      return {begin - indent.size(), after + 1, ""};
    }
    if (after == document.size()) return {begin - indent.size(), after, ""};
  }
  return {begin, end, ""};
}

Outcome addAttributeSplice(std::string_view document, const Target& target,
                           std::string_view name, std::string_view raw,
                           bool escape, Splice& splice) {
  char quote = quoteOf(document, target.openBegin);
  if (quote == '\0') quote = '"';
  const std::string value = escape ? escapeText(raw, quote) : std::string(raw);
  if (value.find(quote) != std::string::npos) {
    Outcome outcome = Outcome::attribute(Reason::kQuoteInReplacement,
                                         std::string(name), "", quote);
    outcome.at.offset = target.openBegin;
    return outcome;
  }
  size_t at = target.openEnd - 1;  // the '>'
  if (document[at - 1] == '/') --at;
  while (at > target.openBegin && isXmlBlank(document[at - 1])) --at;
  const std::string attribute = std::string(name) + "=" + quote + value + quote;
  std::string_view indent;
  size_t last = npos;  // the name of the tag's last attribute
  forEachAttribute(document, target.openBegin, [&](const TagAttribute& found) {
    last = found.nameBegin;
    return true;
  });
  if (last != npos && aloneBefore(document, last, indent)) {
    // The attributes stand one per line: the new one takes a line too.
    splice = {at, at,
              layoutOf(document).lineEnd + std::string(indent) + attribute};
  } else {
    splice = {at, at, " " + attribute};
  }
  return Outcome::success();
}

namespace {

// Why the steps [firstMissing, end) of `path` cannot be made (kCannotCreate)
// when one of them names no single element; kOk otherwise.
Outcome checkMakeable(const StrictPath& path, size_t firstMissing) {
  for (size_t k = firstMissing; k < path.steps.size(); ++k) {
    const StrictStep& step = path.steps[k];
    CreateRefusal why = CreateRefusal::kNone;
    if (step.anyDepth) why = CreateRefusal::kAnyDepth;
    if (step.anyName()) why = CreateRefusal::kAnyName;
    for (const Predicate& p : step.predicates) {
      if (p.kind == Predicate::Kind::kPosition) {
        why = CreateRefusal::kPosition;
      }
      if (p.negated) why = CreateRefusal::kNegated;
      for (const std::string& child : p.children) {
        if (child == "*") why = CreateRefusal::kAnyName;
      }
    }
    if (why != CreateRefusal::kNone) {
      return Outcome::cannotCreate(why, step.text);
    }
  }
  return Outcome::success();
}

// How new elements under `parent` are written: like its last child named
// as the first of them (`children`), else like the parent itself.
Style styleOf(std::string_view document, const Target& parent,
              const Children& children) {
  Style style;
  style.layout = layoutOf(document);
  char quote = '\0';
  if (children.lastNamed.begin != npos) {
    const Child& model = children.lastNamed;
    quote = quoteOf(document, model.begin);
    if (model.selfClosing) {
      style.emptyEnd =
          isXmlBlank(document[model.tagEnd - 3]) ? std::string(" />") : "/>";
    } else if (model.end - model.tagEnd == model.name.size() + 3) {
      style.emptyEnd = "></>";
    }
    if (children.namedHasChildren) style.multiline = children.namedMultiline;
  }
  if (quote == '\0') quote = quoteOf(document, parent.openBegin);
  if (quote != '\0') style.quote = quote;
  return style;
}

// Adds to `root` (the element of step `firstMissing`) the descendants and
// conditions of steps [firstMissing, end) of `path`; returns the element of
// the last step.
NewElement& addConditions(const StrictPath& path, size_t firstMissing,
                          char quote, NewElement& root) {
  NewElement* current = &root;
  for (size_t k = firstMissing; k < path.steps.size(); ++k) {
    const StrictStep& step = path.steps[k];
    if (k > firstMissing) current = &childNamed(*current, step.name);
    for (const Predicate& p : step.predicates) {
      NewElement* node = current;
      for (const std::string& child : p.children) {
        node = &childNamed(*node, child);
      }
      const std::string value =
          p.kind == Predicate::Kind::kExists ? std::string() : p.value;
      if (!p.attribute.empty()) {
        setAttribute(*node, p.attribute, escapeText(value, quote));
      } else if (p.kind == Predicate::Kind::kValue) {
        node->text = escapeText(value, '\0');
      }
    }
  }
  return *current;
}

}  // namespace

Outcome createSplice(
    std::string_view document, const StrictPath& path, size_t firstMissing,
    const Target& parent, std::string_view raw, bool escape, Splice& splice,
    const std::vector<std::pair<std::string, std::string>>& declare) {
  Outcome makeable = checkMakeable(path, firstMissing);
  if (!makeable.ok()) return makeable;
  const Children children =
      childrenOf(document, parent, path.steps[firstMissing].name);
  const Style style = styleOf(document, parent, children);

  NewElement root(path.steps[firstMissing].name);
  for (const auto& binding : declare) {
    root.attributes.emplace_back(
        binding.first.empty() ? "xmlns" : "xmlns:" + binding.first,
        escapeText(binding.second, style.quote));
  }
  NewElement& last = addConditions(path, firstMissing, style.quote, root);
  // Then the final text or attribute.
  const std::string text =
      escape ? escapeText(raw, path.attribute.empty() ? '\0' : style.quote)
             : std::string(raw);
  if (!path.attribute.empty()) {
    if (text.find(style.quote) != std::string::npos) {
      Outcome outcome = Outcome::attribute(Reason::kQuoteInReplacement,
                                           path.attribute, "", style.quote);
      outcome.at.offset = parent.openBegin;
      return outcome;
    }
    setAttribute(last, path.attribute, text);
  } else {
    last.text = text;
  }

  splice = placeLastChild(document, parent, children.last, style.layout,
                          [&](const std::string& indent, bool multiline) {
                            Style laidOut = style;
                            laidOut.multiline = laidOut.multiline && multiline;
                            return serialize(root, indent, laidOut);
                          });
  return Outcome::success();
}

namespace {

// The last `count` items (elements, comments, PIs, texts not blank) at the
// top of `document` from `from` to `to`, or, with `first`, the first ones
// (up to the end tag that closes what holds them).
std::vector<std::string_view> itemsBetween(std::string_view document,
                                           size_t from, size_t to, size_t count,
                                           bool first) {
  std::vector<std::string_view> found;
  forEachItem(document, from, to, [&](size_t begin, size_t end) {
    found.push_back(document.substr(begin, end - begin));
    if (!first && found.size() > count) found.erase(found.begin());
    return !first || found.size() < count;
  });
  return found;
}

// The last `count` items before the element at `at` among its siblings.
std::vector<std::string_view> itemsBefore(std::string_view document, size_t at,
                                          size_t count) {
  // Each open element's children so far (the last `count` of them).
  std::vector<std::vector<std::string_view>> levels(1);
  std::vector<size_t> opens;
  MarkupLexer lexer(document.substr(0, at));
  MarkupToken token;
  while (lexer.next(token)) {
    size_t begin = token.begin;
    if (token.kind == MarkupKind::kStartTag && !token.selfClosing) {
      opens.push_back(token.begin);
      levels.emplace_back();
      continue;
    }
    if (token.kind == MarkupKind::kEndTag) {
      if (opens.empty()) continue;
      begin = opens.back();
      opens.pop_back();
      levels.pop_back();
    } else if (token.kind == MarkupKind::kText &&
               isBlankText(
                   document.substr(token.begin, token.end - token.begin))) {
      continue;
    }
    std::vector<std::string_view>& into = levels.back();
    into.push_back(document.substr(begin, token.end - begin));
    if (into.size() > count) into.erase(into.begin());
  }
  return levels.back();
}

bool sameItems(const std::vector<std::string_view>& there,
               const std::vector<FragmentItem>& items) {
  if (there.size() != items.size()) return false;
  for (size_t k = 0; k < items.size(); ++k) {
    if (canonicalMarkup(there[k]) != canonicalMarkup(items[k].text)) {
      return false;
    }
  }
  return true;
}

// Whether the target is one of `items`, the ones before it standing just
// before it and the ones after it just after: what an earlier insert leaves
// where the path (a position, a last()) then selects one of the new items.
bool amongItems(std::string_view document, const Target& target,
                const std::vector<FragmentItem>& items) {
  const std::string self = canonicalMarkup(
      document.substr(target.openBegin, target.closeEnd - target.openBegin));
  for (size_t j = 0; j < items.size(); ++j) {
    if (!items[j].element || canonicalMarkup(items[j].text) != self) continue;
    const std::vector<FragmentItem> before(items.begin(), items.begin() + j);
    const std::vector<FragmentItem> after(items.begin() + j + 1, items.end());
    if (!sameItems(itemsBefore(document, target.openBegin, j), before)) {
      continue;
    }
    if (after.empty() ||
        sameItems(itemsBetween(document, target.closeEnd, document.size(),
                               after.size(), true),
                  after)) {
      return true;
    }
  }
  return false;
}

// The items laid out for lines that start with `indent` (joined by a line
// end and that indentation), or inline.
std::string joined(const std::vector<FragmentItem>& items,
                   const std::string& indent, bool multiline,
                   const std::string& lineEnd) {
  std::string out;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0 && multiline) out += lineEnd + indent;
    out += layOut(items[k], multiline ? indent : std::string(), lineEnd);
  }
  return out;
}

}  // namespace

Splice insertSplice(std::string_view document, const Target& target,
                    Placement where, const std::vector<FragmentItem>& items,
                    bool& present, bool always) {
  const Layout layout = layoutOf(document);
  const std::string& lineEnd = layout.lineEnd;
  present = false;
  if (where == Placement::kLastChild) {
    if (!target.emptyElement && !always) {
      present = sameItems(itemsBetween(document, target.contentBegin,
                                       target.contentEnd, items.size(), false),
                          items);
    }
    if (present) return {target.contentEnd, target.contentEnd, ""};
    Child last;
    if (!target.emptyElement) {
      // The last child element (or other item) of the target.
      const std::vector<std::string_view> lastOne = itemsBetween(
          document, target.contentBegin, target.contentEnd, 1, false);
      if (!lastOne.empty()) {
        last.begin = static_cast<size_t>(lastOne[0].data() - document.data());
        last.end = last.begin + lastOne[0].size();
      }
    }
    return placeLastChild(document, target, last, layout,
                          [&](const std::string& indent, bool multiline) {
                            return joined(items, indent, multiline, lineEnd);
                          });
  }
  std::string_view indent;
  const bool alone = aloneBefore(document, target.openBegin, indent);
  if (where == Placement::kBefore) {
    present = !always &&
              (sameItems(itemsBefore(document, target.openBegin, items.size()),
                         items) ||
               amongItems(document, target, items));
    if (present) return {target.openBegin, target.openBegin, ""};
    const std::string own(indent);
    if (alone) {
      return {target.openBegin, target.openBegin,
              joined(items, own, true, lineEnd) + lineEnd + own};
    }
    return {target.openBegin, target.openBegin,
            joined(items, "", false, lineEnd)};
  }
  present =
      !always && (sameItems(itemsBetween(document, target.closeEnd,
                                         document.size(), items.size(), true),
                            items) ||
                  amongItems(document, target, items));
  if (present) return {target.closeEnd, target.closeEnd, ""};
  size_t after = target.closeEnd;
  while (after < document.size() && isLineBlank(document[after])) ++after;
  const bool lineEnds = after == document.size() || document[after] == '\n';
  const std::string own(indent);
  if (alone && lineEnds) {
    return {target.closeEnd, target.closeEnd,
            lineEnd + own + joined(items, own, true, lineEnd)};
  }
  return {target.closeEnd, target.closeEnd, joined(items, "", false, lineEnd)};
}

bool changes(std::string_view document, const std::vector<Splice>& splices) {
  for (const Splice& splice : splices) {
    if (document.substr(splice.begin, splice.end - splice.begin) !=
        splice.text) {
      return true;
    }
  }
  return false;
}

}  // namespace tagsplice
