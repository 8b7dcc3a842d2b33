// The checks a strict replacement passes: the new text well-formed where it
// goes, its prefixes declared, and the edit settled (a second run finds
// what the first wrote and changes nothing; without a create, or finds
// nothing more to edit).
#include <algorithm>

#include "edit_planner.h"
#include "edit_spans.h"
#include "markup_lexer.h"

namespace tagsplice {
namespace {

bool hasMarkupIn(std::string_view text) {
  return text.find('<') != std::string_view::npos;
}

// Appends `content` to `out` as XML reads it, where it holds only text and
// CDATA sections; false where it holds other markup or a reference the tool
// cannot decode.
bool appendTextValue(std::string_view content, std::string& out) {
  MarkupLexer lexer(content);
  MarkupToken token;
  size_t done = 0;
  while (lexer.next(token)) {
    const std::string_view part =
        content.substr(token.begin, token.end - token.begin);
    if (token.kind == MarkupKind::kText) {
      if (!appendDecoded(part, false, std::string::npos, out)) return false;
    } else if (token.kind == MarkupKind::kCData) {
      appendLineEnds(part.substr(9, part.size() - 12), std::string::npos, out);
    } else {
      return false;
    }
    done = token.end;
  }
  return done == content.size();
}

// Whether two contents are the same as written, or the same text as XML
// reads it where both hold only text and CDATA sections.
bool sameContent(std::string_view a, std::string_view b) {
  if (a == b) return true;
  std::string first, second;
  return appendTextValue(a, first) && appendTextValue(b, second) &&
         first == second;
}

}  // namespace

bool mayUnsettle(const StrictPath& path, std::string_view text) {
  if (path.attribute.empty() && hasMarkupIn(text)) return true;
  return !touchedCondition(path).empty();
}

std::string touchedCondition(const StrictPath& path) {
  for (const StrictStep& step : path.steps) {
    for (const Predicate& p : step.predicates) {
      if (p.kind == Predicate::Kind::kPosition) continue;
      if (path.attribute.empty() ? p.self() || !p.children.empty()
                                 : p.attribute == path.attribute) {
        return p.text;
      }
    }
  }
  return std::string();
}

// Fails when the text the splices make would not give the same result to
// the same run: the path must select just the elements edited, each with
// the new value, so that a second run changes nothing. Where the run does
// not create, a path that afterwards selects only edited elements holding
// the new value (fewer than were edited: the edit undid the path's own
// condition) is the user's one-shot edit: it succeeds, noted for -v.
Outcome EditPlanner::checkSettles(const EditAsk& ask, const StrictPath& path) {
  std::vector<Splice> sorted = splices;
  std::sort(sorted.begin(), sorted.end(),
            [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
  const std::string after = applySplices(text_, sorted);
  StrictResult result;
  Outcome walked = walkStrict(after, path, result);
  if (!walked.ok()) return walked;
  const bool attribute = !path.attribute.empty();
  const std::string wanted = wantedValue(ask, attribute);
  const std::vector<size_t> edits = replacedOpensAfter(sorted);
  size_t holding = 0;
  size_t selected = 0;
  size_t editedHolding = 0;  // of `holding`, elements this edit replaced
  for (const Target& target : result.targets) {
    bool holds;
    if (attribute) {
      if (!target.hasAttribute) continue;
      std::string value;
      appendDecoded(after.substr(target.valueBegin,
                                 target.valueEnd - target.valueBegin),
                    true, std::string::npos, value);
      holds = value == wanted;
    } else {
      holds = sameContent(after.substr(target.contentBegin,
                                       target.contentEnd - target.contentBegin),
                          wanted);
    }
    holding += holds;
    editedHolding += holds && std::binary_search(edits.begin(), edits.end(),
                                                 target.openBegin);
    ++selected;
  }
  const size_t edited = splices.size();
  if (holding == edited && selected == edited) return Outcome::success();
  if (!creates(ask) && editedHolding == selected && selected < edited) {
    noteNoLongerSelected(ask, path, selected);
    return Outcome::success();
  }
  return Outcome::failure(
      Reason::kUnsettled,
      UnsettledFacts{touchedCondition(path), holding, edited});
}

// The value a target holds once `ask` is made: its content as written, or
// its attribute value as XML reads it.
std::string EditPlanner::wantedValue(const EditAsk& ask, bool attribute) const {
  std::string wanted;
  if (attribute) {
    if (settings_.escape) {
      wanted = std::string(ask.text);
    } else {
      appendDecoded(ask.text, true, std::string::npos, wanted);
    }
  } else {
    wanted =
        settings_.escape ? escapeText(ask.text, '\0') : std::string(ask.text);
  }
  return wanted;
}

// Where the opening tags of the replaced elements stand in the text that
// `sorted` (the splices, in order) make: each splice lies inside its own
// element, after its opening tag's '<'.
std::vector<size_t> EditPlanner::replacedOpensAfter(
    const std::vector<Splice>& sorted) const {
  std::vector<size_t> opens = replacedOpens_;
  std::sort(opens.begin(), opens.end());
  size_t next = 0;
  size_t grown = 0;
  size_t shrunk = 0;
  for (size_t& open : opens) {
    for (; next < sorted.size() && sorted[next].begin < open; ++next) {
      grown += sorted[next].text.size();
      shrunk += sorted[next].end - sorted[next].begin;
    }
    open = open + grown - shrunk;
  }
  return opens;
}

// -v: the edit succeeded, and its path now selects `stillSelected` of the
// elements it edited.
void EditPlanner::noteNoLongerSelected(const EditAsk& ask,
                                       const StrictPath& path,
                                       size_t stillSelected) {
  if (!settings_.verbose) return;
  WalkNote note;
  note.kind = WalkNote::Kind::kNoLongerSelected;
  note.name = std::string(ask.xpath);
  note.parent = touchedCondition(path);
  note.stillSelected = stillSelected;
  note.edited = splices.size();
  notes.push_back(std::move(note));
}

// Whether `replacement` is the value the target has already (an empty
// content for an empty-element tag; the same text or attribute value as XML
// reads it, where neither holds markup but CDATA sections).
bool EditPlanner::sameValue(const Target& target, bool attribute,
                            const std::string& replacement) const {
  if (attribute) {
    std::string before, after;
    return appendDecoded(text_.substr(target.valueBegin,
                                      target.valueEnd - target.valueBegin),
                         true, std::string::npos, before) &&
           appendDecoded(replacement, true, std::string::npos, after) &&
           before == after;
  }
  const std::string_view old =
      target.emptyElement
          ? std::string_view()
          : text_.substr(target.contentBegin,
                         target.contentEnd - target.contentBegin);
  return sameContent(old, replacement);
}

// A splice that writes the target's value as it stands.
Splice EditPlanner::keepSplice(const Target& target, bool attribute) const {
  const size_t begin = attribute ? target.valueBegin : target.contentBegin;
  const size_t end = attribute ? target.valueEnd : target.contentEnd;
  return {begin, end, std::string(text_.substr(begin, end - begin))};
}

// Fails when `text` would not be well-formed as the new content of `where`
// (or, with `attribute`, as its value between `quote`s).
Outcome EditPlanner::checkNewText(std::string_view text, bool attribute,
                                  char quote, std::string where) const {
  Outcome outcome = attribute ? checkNewAttributeValue(text, quote)
                              : checkNewContent(text);
  if (outcome.ok()) return outcome;
  UnsafeTextFacts& facts = *outcome.get<UnsafeTextFacts>();
  facts.place = attribute ? TextPlace::kValueOf : TextPlace::kContentOf;
  facts.placeName = std::move(where);
  facts.adviseEscape = !settings_.escape;
  return outcome;
}

// Fails when what `splice` makes for `path` names a prefix that is not
// declared where it goes. Only a path with a prefixed name pays for the
// check: the document with the splice in, read once more.
Outcome EditPlanner::checkPrefixesDeclared(const StrictPath& path,
                                           const Splice& splice) const {
  bool prefixed = path.attribute.find(':') != std::string::npos;
  for (const StrictStep& step : path.steps) {
    prefixed = prefixed || step.name.find(':') != std::string::npos;
    for (const Predicate& p : step.predicates) {
      prefixed = prefixed || p.attribute.find(':') != std::string::npos;
      for (const std::string& child : p.children) {
        prefixed = prefixed || child.find(':') != std::string::npos;
      }
    }
  }
  if (!prefixed) return Outcome::success();
  const Outcome read = readWith(splice);
  if (read.ok()) return read;
  Outcome outcome = Outcome::cannotCreate(CreateRefusal::kPrefixNotDeclared,
                                          path.steps.back().text);
  outcome.get<CreateFacts>()->fault = readFault(read);
  return outcome;
}

// How the document reads as XML with `splice` in.
Outcome EditPlanner::readWith(const Splice& splice) const {
  const std::string made = applySplices(text_, {splice});
  MarkupLexer lexer(made, 0, LexRules::kDocument);
  MarkupToken token;
  while (lexer.next(token)) {
  }
  return lexer.error();
}

}  // namespace tagsplice
