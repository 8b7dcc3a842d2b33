// The plain walk's edit: the path's tags found by text search, the content
// (or attribute value) between them replaced.
#include "edit_planner.h"
#include "edit_spans.h"
#include "markup_lexer.h"
#include "plain_walk.h"

namespace tagsplice {

// Gives one ask either a value to print or a single splice over the byte span that the text search
// yields. planPlain uses the search result held in found_ when there is one and runs findPlain
// itself otherwise. The offsets of the opening tags are gathered only under verbose, so
// noteSurprises has nothing to go on without it. hintStrict is separate: it repeats the path as a
// strict walk and adds an offset to an outcome already made.
PlainFound findPlain(const EditSettings& settings, std::string_view text,
                     const EditAsk& ask) {
  PlainFound found;
  found.outcome = findEditSpan(
      text, ask.xpath, settings.escape ? std::string_view() : ask.text,
      found.span, settings.verbose ? &found.opens : nullptr);
  return found;
}

Outcome EditPlanner::planPlain(const EditAsk& ask) {
  PlainFound own;
  if (found_ == nullptr) own = findPlain(settings_, text_, ask);
  const PlainFound& found = found_ != nullptr ? *found_ : own;
  if (!found.outcome.ok()) return found.outcome;
  const ContentSpan span = found.span;
  const std::vector<size_t>& opens = found.opens;
  const std::vector<PathPiece> pieces = parsePath(ask.xpath);
  const bool attribute = pieces.back().kind == PathPiece::Kind::kAttribute;
  std::string_view raw = text_.substr(span.begin, span.end - span.begin);
  if (settings_.get) {
    values.push_back(settings_.escape ? decodeReferences(raw)
                                      : std::string(raw));
    return Outcome::success();
  }
  std::string replacement(ask.text);
  if (settings_.escape) {
    // For an attribute the byte just before the span is taken as the opening quote, so the new
    // text is escaped for the quote that is really there.
    replacement =
        escapeText(ask.text, attribute ? text_[span.begin - 1] : '\0');
  }
  if (settings_.verbose) noteSurprises(opens, pieces);
  splices.emplace_back(span.begin, span.end, std::move(replacement),
                       attribute ? pieces.back().name : std::string());
  splices.back().valueOnly = true;
  record(EditDone::Kind::kReplace, ask, attribute, span.begin, span.end);
  return Outcome::success();
}

// -v: a plain walk failed where the strict walk would find one element.
void EditPlanner::hintStrict(const EditAsk& ask, Outcome& outcome) const {
  StrictPath path;
  StrictResult result;
  if (!parseStrictPath(ask.xpath, path).ok() ||
      !walkStrict(text_, path, result).ok()) {
    return;
  }
  const Target* found = nullptr;
  for (const Target& target : result.targets) {
    if (!path.attribute.empty() && !target.hasAttribute) continue;
    // A second match gives up without a hint, since the hint must point at one element.
    if (found != nullptr) return;
    found = &target;
  }
  if (found != nullptr) outcome.hint = offsetAt(found->openBegin);
}

// -v: the plain walk edited inside a comment, or an element that is not a
// direct child of the one before it.
void EditPlanner::noteSurprises(const std::vector<size_t>& opens,
                                const std::vector<PathPiece>& pieces) {
  if (opens.empty()) return;
  size_t comment, parent;
  if (!placeOf(text_, opens.back(), comment, parent)) return;
  const size_t elements = opens.size();
  WalkNote note;
  // opens has no entry for a trailing attribute, so its size and not pieces.back() leads to the
  // last element: two opens for a/b/@c give pieces[1], which is b.
  note.name = pieces[elements - 1].name;
  note.at = offsetAt(opens.back());
  if (comment != std::string_view::npos) {
    note.kind = WalkNote::Kind::kInComment;
    note.comment = offsetAt(comment);
    notes.push_back(std::move(note));
  } else if (elements >= 2 && parent != opens[elements - 2]) {
    note.kind = WalkNote::Kind::kNotDirectChild;
    note.parent = pieces[elements - 2].name;
    notes.push_back(std::move(note));
  }
}

}  // namespace tagsplice
