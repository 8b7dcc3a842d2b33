/*
 * Holds the entry point that plans one edit, the binding of its path beforehand, and the report
 * kept of what it did. plan() sends an edit to the plain, insert or strict planner and lets a
 * strict replacement through only after the settle check where that may matter. The record methods
 * append to done, with places still given as offsets into the planned text.
 */
#include "edit_planner.h"

#include <algorithm>

#include "markup_lexer.h"

namespace tagsplice {

Outcome bindingsOf(const std::vector<std::string>& namespaces,
                   Bindings& bindings) {
  for (const std::string& binding : namespaces) {
    Outcome read = addBinding(binding, bindings);
    if (!read.ok()) return read;
  }
  return Outcome::success();
}

// Keeps the outcome in bound.read, which plan() tests before using the path. A path that does not
// parse is reported ahead of bad bindings. written stays as parsed, while path is the copy that
// gets its namespaces bound.
Outcome bindPath(std::string_view xpath, const Bindings& bindings,
                 const Outcome& bindingsRead, BoundPath& bound) {
  bound.read = parseStrictPath(xpath, bound.written);
  if (!bound.read.ok()) return bound.read;
  if (!bindingsRead.ok()) return bound.read = bindingsRead;
  bound.path = bound.written;
  return bound.read = bindNamespaces(bindings, bound.path);
}

Outcome ambiguous(const std::vector<Target>& matches) {
  Outcome outcome =
      Outcome::failure(Reason::kAmbiguous, CountFacts{matches.size()});
  outcome.at = offsetAt(matches[0].openBegin);
  outcome.from = offsetAt(matches[1].openBegin);
  return outcome;
}

Outcome EditPlanner::plan(const EditAsk& ask) {
  if (!settings_.strict) {
    Outcome outcome = planPlain(ask);
    if (!outcome.ok() && (settings_.verbose || settings_.explain)) {
      hintStrict(ask, outcome);
    }
    return outcome;
  }
  const BoundPath& bound = *ask.path;
  if (!bound.read.ok()) return bound.read;
  if (ask.insert != Insert::kNone) return planInsert(ask, bound.path);
  bool made = false;
  Outcome outcome = planStrict(ask, bound, made);
  if (!outcome.ok() || settings_.get || ask.remove) return outcome;
  // The settle check is skipped when nothing was made and the new text cannot change what the path
  // selects.
  if (!made && !mayUnsettle(bound.path, ask.text)) return outcome;
  return checkSettles(ask, bound.path);
}

void EditPlanner::record(EditDone::Kind kind, const EditAsk& ask,
                         bool attribute, size_t from, size_t to) {
  EditDone edit;
  edit.kind = kind;
  edit.xpath = std::string(ask.xpath);
  edit.attribute = attribute;
  edit.from = offsetAt(from);
  edit.to = offsetAt(to);
  done.push_back(std::move(edit));
}

// --json: the last recorded edit's value before (that of `target`, when
// there is one) and after (the new text, when `hasNew`), as XML reads them.
void EditPlanner::recordValues(const EditAsk& ask, bool attribute,
                               const Target* target, bool hasNew) {
  // Works on the entry record() added last, so record() must come first.
  if (!settings_.values || done.empty()) return;
  auto read = [](std::string_view raw, bool inAttribute) {
    if (!inAttribute) return decodeContent(raw);
    std::string value;
    appendDecoded(raw, true, std::string::npos, value);
    return value;
  };
  EditDone& edit = done.back();
  if (target != nullptr) {
    edit.hasOld = true;
    edit.oldValue =
        attribute
            ? read(text_.substr(target->valueBegin,
                                target->valueEnd - target->valueBegin),
                   true)
            : read(text_.substr(target->contentBegin,
                                target->contentEnd - target->contentBegin),
                   false);
  }
  if (hasNew) {
    edit.hasNew = true;
    // With escape on, the given text is already the plain value; otherwise it is markup, where
    // &amp; has to be read as &.
    edit.newValue =
        settings_.escape ? std::string(ask.text) : read(ask.text, attribute);
  }
}

// A create reports the lines the made element or attribute takes in the new
// text (a parent's closing tag it moves is not one of them).
void EditPlanner::recordMade(const EditAsk& ask, bool attribute,
                             const Splice& splice) {
  record(EditDone::Kind::kCreate, ask, attribute, splice.begin, splice.begin);
  const std::string& text = splice.text;
  // The > is skipped too, since text that opens an empty-element parent can start with the end of
  // the parent's tag.
  size_t first = text.find_first_not_of(" \t\r\n>");
  size_t last = text.find_last_not_of(" \t\r\n");
  if (first == std::string::npos) return;
  if (splice.end > splice.begin) {
    // An empty-element parent opened: its new closing tag ends the text.
    const size_t close = text.rfind("</");
    if (close != std::string::npos && close > first) {
      last = text.find_last_not_of(" \t\r\n", close - 1);
    }
  }
  EditDone& edit = done.back();
  // Both counts are relative to the line where the splice begins. For a newline, two spaces, <b/>
  // and a newline, first is 3 and last is 6, so both are 1: the element sits one line further
  // down.
  edit.linesBefore = static_cast<size_t>(
      std::count(text.begin(), text.begin() + first, '\n'));
  edit.linesTo =
      static_cast<size_t>(std::count(text.begin(), text.begin() + last, '\n'));
}

}  // namespace tagsplice
