// The strict edit of what the path selects: its values read (--get,
// --count, --json), replaced, or deleted.
#include "edit_planner.h"
#include "edit_spans.h"
#include "markup_lexer.h"
#include "match_paths.h"

namespace tagsplice {

// Sorts the walk's targets into those that count as selected, then counts them, reads them, or
// plans a splice for each, handing an empty selection to planMissing. Refusals for ambiguity and
// nesting come before any splice is queued. planDelete and planReplace each check first, then
// record the edit and push its splice, so a refused target leaves no record. Offsets refer to
// text_ as it stands; no splice is applied to it here.
Outcome EditPlanner::planStrict(const EditAsk& ask, const BoundPath& bound,
                                bool& made) {
  const StrictPath& path = bound.path;
  StrictResult result;
  Outcome outcome = Outcome::success();
  // A walk already done is copied instead of repeated, and outcome then keeps its initial success.
  if (walked_ != nullptr) {
    result = *walked_;
  } else {
    outcome = walkStrict(text_, path, result);
  }
  if (!outcome.ok()) return outcome;
  if (settings_.verbose && result.unknownValues > 0) {
    WalkNote note;
    note.kind = WalkNote::Kind::kUnknownValues;
    note.name = std::string(ask.xpath);
    // For this kind of note, edited carries the number of unknown values.
    note.edited = result.unknownValues;
    notes.push_back(std::move(note));
  }
  const bool attribute = !path.attribute.empty();
  std::vector<Target> selected;
  for (const Target& target : result.targets) {
    // Elements that lack the attribute are dropped here but stay in result, which is how
    // planMissing tells a missing attribute from a missing element.
    if (!attribute || target.hasAttribute) selected.push_back(target);
  }
  // Counting comes before the tests for none and for several, so no match gives 0 and success, and
  // several matches need no --all.
  if (settings_.count) {
    values.push_back(std::to_string(selected.size()) + "\n");
    return Outcome::success();
  }
  if (selected.empty()) {
    if (settings_.ignoreMissing && !creates(ask)) {
      // Marks the output as JSON even with no match, so that an empty result is still told apart
      // from plain values.
      if (settings_.get && settings_.json) json = true;
      record(EditDone::Kind::kNothingSelected, ask, attribute,
             std::string_view::npos, std::string_view::npos);
      return Outcome::success();
    }
    // Set before planMissing runs, so it stays true even if the making fails. The other ways out
    // leave made untouched, so the caller must have given it a value.
    made = !ask.remove && creates(ask) && !settings_.get;
    return planMissing(ask, bound, result);
  }
  if (selected.size() > 1 && !settings_.all) return ambiguous(selected);
  // Content splices of an element and one inside it would overlap. Attribute values cannot, so
  // they skip this check.
  if (!attribute && !settings_.get) {
    Outcome nested = checkNested(selected);
    if (!nested.ok()) return nested;
  }
  // Runs after the ambiguity test, so two matches, one inside the other, still need --all.
  if (!attribute && settings_.get) leaveOutNested(ask, selected);
  if (settings_.get && settings_.json) {
    json = true;
    matches = entriesOf(selected, attribute);
    return Outcome::success();
  }
  for (const Target& target : selected) {
    if (settings_.get) {
      readValue(target, attribute);
    } else {
      outcome = ask.remove ? planDelete(ask, target, attribute)
                           : planReplace(ask, path, target);
      if (!outcome.ok()) return outcome;
    }
  }
  return Outcome::success();
}

// Fails when one of the elements to edit (in document order) lies inside
// another.
Outcome EditPlanner::checkNested(const std::vector<Target>& selected) const {
  for (size_t k = 1; k < selected.size(); ++k) {
    // Comparing neighbours is enough: elements either nest or stand apart, so in document order
    // any nesting shows up in some adjacent pair. With 10 to 50 followed by 20 to 30, 20 is below
    // 50 and the edit is refused.
    if (selected[k].openBegin < selected[k - 1].closeEnd) {
      Outcome nested;
      nested.reason = Reason::kNestedTargets;
      nested.at = offsetAt(selected[k - 1].openBegin);
      nested.from = offsetAt(selected[k].openBegin);
      return nested;
    }
  }
  return Outcome::success();
}

// --get --all of elements: keeps in `selected` (in document order) only
// the matches that lie inside no other, so that what is printed is no
// longer than the document; -v notes how many were left out.
void EditPlanner::leaveOutNested(const EditAsk& ask,
                                 std::vector<Target>& selected) {
  size_t kept = 0;
  size_t end = 0;
  for (size_t k = 0; k < selected.size(); ++k) {
    // The comparison is with the last match kept, not the last one seen. For 0 to 40, 5 to 10, 12
    // to 20 and 50 to 60, the third is tested against 40 and dropped, leaving the first and last
    // and a leftOut of 2.
    if (kept > 0 && selected[k].openBegin < end) continue;
    end = selected[k].closeEnd;
    if (kept != k) selected[kept] = selected[k];
    ++kept;
  }
  const size_t leftOut = selected.size() - kept;
  selected.resize(kept);
  if (leftOut == 0 || !settings_.verbose) return;
  WalkNote note;
  note.kind = WalkNote::Kind::kNestedLeftOut;
  note.name = std::string(ask.xpath);
  note.edited = leftOut;
  notes.push_back(std::move(note));
}

// --get: the value as written, or with -e as XML reads it.
void EditPlanner::readValue(const Target& target, bool attribute) {
  std::string_view raw =
      attribute ? text_.substr(target.valueBegin,
                               target.valueEnd - target.valueBegin)
                : text_.substr(target.contentBegin,
                               target.contentEnd - target.contentBegin);
  if (!settings_.escape) {
    values.emplace_back(raw);
  } else if (attribute) {
    // An attribute value as XML reads it: blanks normalised.
    std::string value;
    appendDecoded(raw, true, std::string::npos, value);
    values.push_back(std::move(value));
  } else {
    values.push_back(decodeContent(raw));
  }
}

Outcome EditPlanner::planDelete(const EditAsk& ask, const Target& target,
                                bool attribute) {
  // A document without its root element is not well-formed XML, so this delete is refused before a
  // splice is made.
  if (!attribute && target.documentElement) {
    Outcome root =
        Outcome::element(Reason::kRootDelete, std::string(target.name));
    root.at = offsetAt(target.openBegin);
    return root;
  }
  Splice splice = deleteSplice(text_, target, attribute);
  if (attribute) {
    Outcome inUse = checkDeclarationUnused(splice);
    if (!inUse.ok()) return inUse;
  }
  // The last byte removed says the last line (a whole line ends in its line
  // end).
  record(EditDone::Kind::kDelete, ask, attribute, splice.begin,
         splice.end > splice.begin ? splice.end - 1 : splice.end);
  recordValues(ask, attribute, &target, false);
  splices.push_back(std::move(splice));
  return Outcome::success();
}

// Fails (kDeclarationInUse, at the first use) when `splice`, an attribute's
// delete, removes a namespace declaration whose prefix a name in its scope
// uses. Only such a delete pays for the check: the document read once more.
Outcome EditPlanner::checkDeclarationUnused(const Splice& splice) const {
  const std::string_view removed =
      text_.substr(splice.begin, splice.end - splice.begin);
  // The removed range may begin with the blanks that set the attribute off, so the name is looked
  // for after them.
  const size_t name = removed.find_first_not_of(" \t\r\n");
  if (name == std::string_view::npos ||
      removed.compare(name, 6, "xmlns:") != 0) {
    return Outcome::success();
  }
  const Outcome read = readWith(splice);
  const WellFormedFacts* fault = read.get<WellFormedFacts>();
  // Only an undeclared prefix stops the delete here; a clean read or a fault of another rule lets
  // it go on.
  if (fault == nullptr || fault->rule != WellFormedRule::kPrefixNotDeclared) {
    return Outcome::success();
  }
  // The use, in the text as it stands: its element's or attribute's name.
  size_t use = read.at.offset;
  // The fault's offset is in the text after the delete. Offsets before the splice are the same in
  // both texts, later ones move by the bytes lost: with 12 bytes removed at 10 and none put in, a
  // fault at 30 is at 42 in text_.
  if (use >= splice.begin) use += removed.size() - splice.text.size();
  const auto nameAt = [this](size_t at) {
    size_t end = at;
    while (end < text_.size() && kXmlBytes.nameChar[byteOf(text_[end])]) {
      ++end;
    }
    return std::string(text_.substr(at, end - at));
  };
  const std::string declaration = nameAt(splice.begin + name);
  // A fault that points at a tag's opening bracket is named as an element, in brackets; at any
  // other place it is named bare, as an attribute.
  Outcome outcome = Outcome::attribute(
      Reason::kDeclarationInUse, declaration,
      text_[use] == '<' ? "<" + nameAt(use + 1) + ">" : nameAt(use));
  outcome.at = offsetAt(use);
  return outcome;
}

Outcome EditPlanner::planReplace(const EditAsk& ask, const StrictPath& path,
                                 const Target& target) {
  const bool attribute = !path.attribute.empty();
  std::string replacement(ask.text);
  if (attribute) {
    // A null quote marks a value written without quotes, which is refused rather than rewritten.
    if (target.quote == '\0') {
      Outcome unquoted =
          Outcome::attribute(Reason::kAttributeUnquoted, path.attribute);
      unquoted.at = offsetAt(target.valueBegin);
      return unquoted;
    }
    // Unescaped text that holds the value's own quote would end the value early, so it is refused;
    // escaping is done for that same quote instead.
    if (settings_.escape) {
      replacement = escapeText(ask.text, target.quote);
    } else if (ask.text.find(target.quote) != std::string_view::npos) {
      Outcome quoted = Outcome::attribute(Reason::kQuoteInReplacement,
                                          path.attribute, "", target.quote);
      quoted.at = offsetAt(target.valueBegin);
      return quoted;
    }
  } else if (settings_.escape) {
    replacement = escapeText(ask.text, '\0');
  }
  Outcome safe = checkNewText(
      replacement, attribute, target.quote,
      attribute ? "@" + path.attribute : "<" + std::string(target.name) + ">");
  if (!safe.ok()) {
    safe.at = offsetAt(attribute ? target.valueBegin : target.openBegin);
    return safe;
  }
  // An equal value keeps its old spelling: a CDATA section holding a stays as it is when the new
  // text is a plain a. A splice is still queued, because checkSettles compares the number of
  // splices with the elements that hold the value. The move happens only in the branch taken when
  // sameValue is false, after its comparison is done.
  Splice splice =
      sameValue(target, attribute, replacement)
          ? keepSplice(target, attribute)
          : replaceSplice(text_, target, attribute, std::move(replacement));
  if (attribute) splice.attribute = path.attribute;
  // False only for content asked of an empty-element tag, which has no separate content between
  // two tags.
  splice.valueOnly = attribute || !target.emptyElement;
  record(EditDone::Kind::kReplace, ask, attribute, splice.begin, splice.end);
  recordValues(ask, attribute, &target, true);
  splices.push_back(std::move(splice));
  // Kept as an offset in the old text; replacedOpensAfter shifts it to the new text when
  // checkSettles looks for the edited elements.
  replacedOpens_.push_back(target.openBegin);
  return Outcome::success();
}

// --get --json: each target's path, name, value and attributes (decoded
// with -e).
std::vector<MatchEntry> EditPlanner::entriesOf(
    const std::vector<Target>& targets, bool attribute) const {
  std::vector<size_t> opens;
  for (const Target& target : targets) opens.push_back(target.openBegin);
  // The paths are asked for in one call and matched to targets by index, so opens must keep the
  // order of targets.
  const std::vector<std::string> paths = elementPaths(text_, opens);
  // Decodes by the same rules as readValue, so JSON and plain output agree on a value.
  auto decoded = [this](std::string_view raw, bool inAttribute) {
    if (!settings_.escape) return std::string(raw);
    if (!inAttribute) return decodeContent(raw);
    std::string value;
    appendDecoded(raw, true, std::string::npos, value);
    return value;
  };
  std::vector<MatchEntry> entries;
  for (size_t k = 0; k < targets.size(); ++k) {
    const Target& target = targets[k];
    MatchEntry entry;
    entry.path = paths[k];
    entry.name = std::string(target.name);
    entry.value =
        attribute
            ? decoded(text_.substr(target.valueBegin,
                                   target.valueEnd - target.valueBegin),
                      true)
            : decoded(text_.substr(target.contentBegin,
                                   target.contentEnd - target.contentBegin),
                      false);
    // Lists the attributes of the whole element, even where the path names just one of them.
    for (const auto& a : attributesOf(text_, target.openBegin)) {
      entry.attributes.emplace_back(std::string(a.first),
                                    decoded(a.second, true));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace tagsplice
