// Fuzzes the document edit. Input: the path, a NUL, the replacement text, a
// NUL, then the document (a path starting with 0x01: the document as UTF-16;
// with 0x02: the strict walk). Checks the span against a plain model of the
// walk, selectors and "@attr" included, and the file written by a real run
// against the span. The strict walk is checked against a tree built from the
// markup and the path evaluated over it as XPath does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit_run.h"
#include "path_syntax.h"
#include "plain_walk.h"
#include "markup_lexer.h"
#include "path_syntax.h"
#include "strict_path.h"
#include "strict_walk.h"
#include "tag_search.h"
#include "text_encoding.h"

namespace {

// The span the plain walk edits for `xpath`, or nothing.
std::optional<tagsplice::ContentSpan> contentSpan(std::string_view document,
                                                  std::string_view xpath) {
  tagsplice::ContentSpan span;
  if (!tagsplice::findEditSpan(document, xpath, {}, span).ok()) {
    return std::nullopt;
  }
  return span;
}

using tagsplice::ContentSpan;

// The walk as the tool documents it, written as plainly as possible. The
// scan of one tag (its end, an attribute's value) is tag_search's, tested on
// its own.
std::optional<ContentSpan> modelSpan(const std::string& document,
                                     const std::string& xpath,
                                     const std::string& replacement) {
  using Kind = tagsplice::PathPiece::Kind;
  const std::vector<tagsplice::PathPiece> pieces = tagsplice::parsePath(xpath);
  const size_t npos = std::string::npos;
  if (pieces.empty()) return std::nullopt;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].kind == Kind::kAttribute &&
        (k + 1 != pieces.size() || k == 0)) {
      return std::nullopt;
    }
  }
  const bool attribute = pieces.back().kind == Kind::kAttribute;
  const size_t count = pieces.size() - (attribute ? 1 : 0);
  struct Element {
    std::string name;
    size_t open = 0, close = 0;
    bool alone = false;  // an empty-element tag standing for the element
  };
  auto plainAt = [&](const Element& e) {
    return document.compare(e.open, e.name.size() + 2, "<" + e.name + ">") == 0;
  };
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  };
  std::vector<Element> walk;
  bool scoped = false;
  for (size_t i = 0; i < count; ++i) {
    const tagsplice::PathPiece& piece = pieces[i];
    const std::string& name = piece.name;
    scoped = scoped || piece.kind == Kind::kSelector;
    Element e;
    e.name = name;
    size_t end;  // where the element ends
    if (!scoped) {
      e.open = document.find("<" + name + ">");
      if (e.open == npos) e.open = document.find("<" + name + " ");
      if (e.open == npos) return std::nullopt;
      if (attribute && i + 1 == count && !plainAt(e)) {
        e.alone = tagsplice::scanOpeningTag(document, e.open).selfClosing;
      }
      e.close = document.find("</" + name + ">");
      if (!e.alone && e.close == npos) return std::nullopt;
      end = e.alone ? tagsplice::scanOpeningTag(document, e.open).end
                    : e.close + name.size() + 3;
    } else {
      size_t from = 0;
      if (!walk.empty()) {
        const Element& parent = walk.back();
        if (parent.alone) return std::nullopt;
        from = plainAt(parent)
                   ? parent.open + parent.name.size() + 2
                   : tagsplice::scanOpeningTag(document, parent.open).end;
        if (from == npos) return std::nullopt;
      }
      e.open = npos;
      for (size_t at = from; (at = document.find("<" + name, at)) != npos;
           ++at) {
        const size_t after = at + name.size() + 1;
        if (after >= document.size()) break;
        if (piece.kind == Kind::kSelector) {
          tagsplice::AttributeValue value;
          if (isSpace(document[after]) &&
              tagsplice::findAttribute(document, at, piece.attribute, value) &&
              document.substr(value.begin, value.end - value.begin) ==
                  piece.value) {
            e.open = at;
            break;
          }
        } else if (document[after] == '>' || isSpace(document[after])) {
          e.open = at;
          break;
        }
      }
      if (e.open == npos) return std::nullopt;
      const tagsplice::OpeningTag tag =
          tagsplice::scanOpeningTag(document, e.open);
      if (tag.end == npos) return std::nullopt;
      e.alone = tag.selfClosing;
      e.close = e.alone ? tag.end : document.find("</" + name + ">", tag.end);
      if (e.close == npos) return std::nullopt;
      end = e.alone ? tag.end : e.close + name.size() + 3;
    }
    if (!walk.empty()) {
      const Element& parent = walk.back();
      const size_t parentContent = parent.open + parent.name.size() + 2;
      const size_t openEnd = e.open + name.size() + 2;
      if (e.open < parentContent || end > parent.close) return std::nullopt;
      if (!e.alone && (openEnd > parent.close || e.close < openEnd)) {
        return std::nullopt;
      }
    }
    walk.push_back(e);
  }
  const Element& last = walk.back();
  if (attribute) {
    tagsplice::AttributeValue value;
    if (plainAt(last) ||
        !tagsplice::findAttribute(document, last.open, pieces.back().name,
                                  value) ||
        value.quote == '\0' || replacement.find(value.quote) != npos) {
      return std::nullopt;
    }
    return ContentSpan{value.begin, value.end};
  }
  if (last.alone) return std::nullopt;
  size_t begin = last.open + last.name.size() + 2;
  if (!plainAt(last)) {
    const tagsplice::OpeningTag tag =
        tagsplice::scanOpeningTag(document, last.open);
    if (tag.end == npos || tag.selfClosing) return std::nullopt;
    begin = tag.end;
  }
  if (last.close < begin) return std::nullopt;
  return ContentSpan{begin, last.close};
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The strict walk's model: the whole tree, then each step over it.
struct Node {
  std::string_view name;
  size_t openBegin = 0;
  int parent = -1;
  std::vector<int> children;
  std::string value;  // the string value: all text inside, decoded
  bool opaque = false;  // it holds an entity of the document's own DTD
};

bool buildTree(std::string_view document, std::vector<Node>& nodes) {
  nodes.assign(1, Node());  // the document itself
  std::vector<int> open = {0};
  tagsplice::MarkupLexer lexer(document, 0,
                              tagsplice::LexRules::kDocument);
  tagsplice::MarkupToken token;
  while (lexer.next(token)) {
    using tagsplice::MarkupKind;
    if (token.kind == MarkupKind::kStartTag) {
      Node node;
      node.name = token.name;
      node.openBegin = token.begin;
      node.parent = open.back();
      nodes.push_back(node);
      const int index = static_cast<int>(nodes.size()) - 1;
      nodes[node.parent].children.push_back(index);
      if (!token.selfClosing) open.push_back(index);
    } else if (token.kind == MarkupKind::kEndTag) {
      if (open.size() == 1 || nodes[open.back()].name != token.name) {
        return false;
      }
      open.pop_back();
    } else if (token.kind == MarkupKind::kText ||
               token.kind == MarkupKind::kCData) {
      std::string text;
      bool opaque = false;
      if (token.kind == MarkupKind::kText) {
        opaque = !tagsplice::appendDecoded(
            document.substr(token.begin, token.end - token.begin), false,
            std::string::npos, text);
      } else {
        tagsplice::appendLineEnds(
            document.substr(token.begin + 9, token.end - token.begin - 12),
            std::string::npos, text);
      }
      for (size_t k = 1; k < open.size(); ++k) {
        nodes[open[k]].value += text;
        nodes[open[k]].opaque |= opaque;
      }
    }
  }
  return lexer.error().ok() && open.size() == 1;
}

bool attributeIs(std::string_view document, const Node& node,
                 const std::string& name, const std::string* value) {
  tagsplice::AttributeValue found;
  if (!tagsplice::findAttribute(document, node.openBegin, name, found)) {
    return false;
  }
  if (value == nullptr) return true;
  std::string decoded;
  // A value with an entity of the document's own DTD is not compared.
  return tagsplice::appendDecoded(
             document.substr(found.begin, found.end - found.begin), true,
             std::string::npos, decoded) &&
         decoded == *value;
}

// Whether the element has attribute `name` with a value the tool can decode.
bool attributeComparable(std::string_view document, const Node& node,
                         const std::string& name) {
  tagsplice::AttributeValue found;
  if (!tagsplice::findAttribute(document, node.openBegin, name, found)) {
    return false;
  }
  std::string decoded;
  return tagsplice::appendDecoded(
      document.substr(found.begin, found.end - found.begin), true,
      std::string::npos, decoded);
}

// Whether element `name` passes the step's name test: "*" any, "p:*" any
// with prefix p, else the name as written.
bool nameTest(std::string_view test, std::string_view name) {
  if (test == "*") return true;
  if (test.size() > 2 && test.substr(test.size() - 2) == ":*") {
    return name.size() > test.size() - 1 &&
           name.substr(0, test.size() - 1) == test.substr(0, test.size() - 1);
  }
  return test == name;
}

bool holds(std::string_view document, const std::vector<Node>& nodes, int at,
           const tagsplice::Predicate& p) {
  std::vector<int> here = {at};
  for (const std::string& name : p.children) {
    std::vector<int> next;
    for (int n : here) {
      for (int c : nodes[n].children) {
        if (nameTest(name, nodes[c].name)) next.push_back(c);
      }
    }
    here = next;
  }
  const bool exists = p.kind == tagsplice::Predicate::Kind::kExists;
  for (int n : here) {
    if (!p.attribute.empty()) {
      if (exists) {
        if (attributeIs(document, nodes[n], p.attribute, nullptr)) return true;
        continue;
      }
      // "!=": the attribute is there with a value other than V.
      if (attributeIs(document, nodes[n], p.attribute, &p.value) != p.negated &&
          (!p.negated ||
           attributeComparable(document, nodes[n], p.attribute))) {
        return true;
      }
    } else if (exists ||
               (!nodes[n].opaque && (nodes[n].value == p.value) != p.negated)) {
      return true;
    }
  }
  return false;
}

// The opening tags of what `path` selects, or nullopt for malformed markup.
std::optional<std::vector<size_t>> modelStrict(
    std::string_view document, const tagsplice::StrictPath& path) {
  std::vector<Node> nodes;
  if (!buildTree(document, nodes)) return std::nullopt;
  std::vector<int> context = {0};
  for (const tagsplice::StrictStep& step : path.steps) {
    // The elements whose children are looked at.
    std::vector<int> parents = context;
    if (step.anyDepth) {
      std::vector<char> in(nodes.size(), 0);
      for (int n : context) in[n] = 1;
      for (size_t n = 1; n < nodes.size(); ++n) {
        if (in[nodes[n].parent]) in[n] = 1;
      }
      parents.clear();
      for (size_t n = 0; n < nodes.size(); ++n) {
        if (in[n]) parents.push_back(static_cast<int>(n));
      }
    }
    std::vector<char> selected(nodes.size(), 0);
    for (int parent : parents) {
      std::vector<int> group;
      for (int c : nodes[parent].children) {
        if (nameTest(step.name, nodes[c].name)) group.push_back(c);
      }
      for (const tagsplice::Predicate& p : step.predicates) {
        std::vector<int> kept;
        for (size_t k = 0; k < group.size(); ++k) {
          if (p.kind == tagsplice::Predicate::Kind::kPosition
                  ? (p.last ? k + 1 == group.size() : k + 1 == p.position)
                  : holds(document, nodes, group[k], p)) {
            kept.push_back(group[k]);
          }
        }
        group = kept;
      }
      for (int n : group) selected[n] = 1;
    }
    context.clear();
    for (size_t n = 0; n < nodes.size(); ++n) {
      if (selected[n]) context.push_back(static_cast<int>(n));
    }
  }
  std::vector<size_t> opens;
  for (int n : context) opens.push_back(nodes[n].openBegin);
  return opens;
}

// Whether `document` reads as well-formed XML by the walk's own rules.
bool wellFormed(const std::string& document) {
  tagsplice::StrictPath any;
  tagsplice::StrictResult result;
  return tagsplice::parseStrictPath("//*", any).ok() &&
         tagsplice::walkStrict(document, any, result).ok();
}

// Several edits in one run (sets, deletes, with and without --create and
// --all) give what one run per edit gives, one after the other, and what a
// successful run leaves is well-formed.
void checkChains(const std::string& document, const std::string& xpath) {
  using tagsplice::EditRequest;
  const std::vector<std::vector<EditRequest>> chains = {
      {{xpath, "Z"}, {xpath, "", true}},
      {{xpath, "", true}, {xpath, "Z"}},
      {{xpath, "Q"}, {xpath, "R"}},
      {{xpath, "Z"}, {xpath + "/@k", "1"}, {xpath + "/c", "2"}},
  };
  for (int flags = 0; flags < 4; ++flags) {
    for (const std::vector<EditRequest>& chain : chains) {
      tagsplice::Options options;
      options.strict = true;
      options.create = (flags & 1) != 0;
      options.all = (flags & 2) != 0;
      options.moreEdits = chain;
      std::string once, value;
      tagsplice::RunReport report;
      const bool ok =
          tagsplice::editDocument(document, options, once, value, report).ok();
      std::string sequential = document;
      bool each = true;
      for (const EditRequest& edit : chain) {
        options.moreEdits = {edit};
        std::string next;
        if (!tagsplice::editDocument(sequential, options, next, value, report)
                 .ok()) {
          each = false;
          break;
        }
        sequential.swap(next);
      }
      if (ok != each) std::abort();
      if (ok && (once != sequential || !wellFormed(once))) std::abort();
    }
  }
}

// The walk over slices read on worker threads (cut every few bytes) gives
// what the walk on one thread gave: the same failure, or the same targets.
void checkSliced(const std::string& document, const tagsplice::StrictPath& path,
                 const tagsplice::Outcome& walked,
                 const tagsplice::StrictResult& result) {
  tagsplice::SliceOptions slicing;
  slicing.threads = 2;
  slicing.minimumSize = 0;
  slicing.sliceSize = 1 + document.size() % 13;
  tagsplice::StrictResult sliced;
  const tagsplice::Outcome outcome =
      tagsplice::walkStrict(document, path, sliced, slicing);
  if (outcome.reason != walked.reason ||
      outcome.at.offset != walked.at.offset ||
      sliced.targets.size() != result.targets.size() ||
      sliced.unknownValues != result.unknownValues) {
    std::abort();
  }
  for (size_t k = 0; k < result.targets.size(); ++k) {
    const tagsplice::Target& a = sliced.targets[k];
    const tagsplice::Target& b = result.targets[k];
    if (a.openBegin != b.openBegin || a.openEnd != b.openEnd ||
        a.closeBegin != b.closeBegin || a.closeEnd != b.closeEnd ||
        a.valueBegin != b.valueBegin || a.hasAttribute != b.hasAttribute) {
      std::abort();
    }
  }
}

void checkStrict(const std::string& document, const std::string& xpath) {
  tagsplice::StrictPath path;
  if (!tagsplice::parseStrictPath(xpath, path).ok()) return;
  tagsplice::StrictResult result;
  const tagsplice::Outcome walked =
      tagsplice::walkStrict(document, path, result);
  const std::optional<std::vector<size_t>> model = modelStrict(document, path);
  if (walked.ok() != model.has_value()) std::abort();
  checkSliced(document, path, walked, result);
  if (!walked.ok()) return;
  if (result.targets.size() != model->size()) std::abort();
  for (size_t k = 0; k < model->size(); ++k) {
    const tagsplice::Target& target = result.targets[k];
    if (target.openBegin != (*model)[k]) std::abort();
    if (target.contentBegin > target.contentEnd ||
        target.closeEnd > document.size()) {
      std::abort();
    }
  }
  // The edit in memory keeps every byte outside the target's content.
  tagsplice::Options options;
  options.strict = true;
  options.xpath = xpath;
  options.replacementText = "Z";
  std::string edited, value;
  tagsplice::RunReport report;
  if (tagsplice::editDocument(document, options, edited, value, report).ok()) {
    // Exactly one selected: the element, or the one that has the attribute.
    std::vector<tagsplice::Target> selected;
    for (const tagsplice::Target& t : result.targets) {
      if (path.attribute.empty() || t.hasAttribute) selected.push_back(t);
    }
    if (selected.size() != 1) std::abort();
    const tagsplice::Target& t = selected[0];
    const size_t begin = !path.attribute.empty() ? t.valueBegin
                         : t.emptyElement        ? t.openEnd - 2
                                                 : t.contentBegin;
    if (edited.compare(0, begin, document, 0, begin) != 0) std::abort();
  }
  checkChains(document, xpath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\0');
  if (first == std::string::npos) return 0;
  const size_t second = input.find('\0', first + 1);
  if (second == std::string::npos) return 0;
  tagsplice::Options options;
  options.xpath = input.substr(0, first);
  options.replacementText = input.substr(first + 1, second - first - 1);
  std::string document = input.substr(second + 1);
  // A path that starts with 0x01 edits the document as UTF-16LE: its bytes
  // are code units after a byte-order mark, and the model works on their
  // lossless 8-bit form.
  if (!options.xpath.empty() && options.xpath[0] == '\x02') {
    checkStrict(document, options.xpath.substr(1));
    return 0;
  }
  std::string fileBytes = document;
  if (!options.xpath.empty() && options.xpath[0] == '\x01') {
    options.xpath.erase(0, 1);
    fileBytes = "\xFF\xFE" + document;
  }
  // The file's first bytes decide, as they do for the tool.
  const tagsplice::EncodingForm form =
      tagsplice::detectEncoding(fileBytes).form;
  const bool utf16 = form == tagsplice::EncodingForm::kUtf16Le ||
                     form == tagsplice::EncodingForm::kUtf16Be;
  const bool bigEndian = form == tagsplice::EncodingForm::kUtf16Be;
  if (utf16) {
    document.clear();
    if (!tagsplice::workingTextFromUtf16(fileBytes, bigEndian, document)) {
      document.clear();
    }
  }

  const std::optional<ContentSpan> span =
      contentSpan(document, options.xpath);
  if (span.has_value() != modelSpan(document, options.xpath, "").has_value()) {
    std::abort();
  }
  ContentSpan edit;
  tagsplice::RunReport report;
  report.outcome = tagsplice::findEditSpan(document, options.xpath,
                                           options.replacementText, edit);
  const bool found = report.outcome.ok();
  // The reason under -v: positions located, text made, whatever the input.
  report.xpaths.push_back(options.xpath);
  tagsplice::locate(document, utf16, report.outcome);
  if (tagsplice::describe(report, "tagsplice", "f.xml").empty() && !found) {
    std::abort();
  }
  const std::optional<ContentSpan> model =
      modelSpan(document, options.xpath, options.replacementText);
  if (found != model.has_value()) std::abort();
  if (found) {
    if (edit.begin != model->begin || edit.end != model->end) std::abort();
    if (edit.begin > edit.end || edit.end > document.size()) std::abort();
  }

  // A real run on a real file: the head and the tail around the span stay,
  // and a failed run leaves the file alone.
  static const std::string file = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/tagsplice-fuzz-" +
           std::to_string(::getpid()) + ".xml";
  }();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(fileBytes.data(), static_cast<std::streamsize>(fileBytes.size()));
  }
  options.inputFile = file;
  std::string expected = fileBytes;
  bool shouldEdit = found;
  if (found) {
    const std::string edited = document.substr(0, edit.begin) +
                               options.replacementText +
                               document.substr(edit.end);
    if (utf16) {
      // Odd lengths and arguments that are not UTF-8 cannot be edited.
      expected.clear();
      shouldEdit = fileBytes.size() % 2 == 0 &&
                   tagsplice::isValidUtf8(options.xpath) &&
                   tagsplice::isValidUtf8(options.replacementText) &&
                   tagsplice::utf16FromWorkingText(edited, bigEndian, expected);
      if (!shouldEdit) expected = fileBytes;
    } else {
      expected = edited;
    }
  }
  tagsplice::RunReport runReport;
  std::string runValue;
  const bool edited = tagsplice::runEdit(options, runReport, runValue).ok();
  if (edited != shouldEdit) std::abort();
  if (readFile(file) != expected) std::abort();
  ::unlink(file.c_str());
  return 0;
}
