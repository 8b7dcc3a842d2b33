// Applying a transform's steps: each walks its path over the text the steps
// before it leave and turns what it does into splices of that text, made
// before the next step walks.
#include <algorithm>

#include "edit_spans.h"
#include "fragment.h"
#include "markup_lexer.h"
#include "strict_walk.h"
#include "transform.h"

namespace tagsplice {
namespace {

// Compares the start alone, so the stable sort in make keeps splices at one offset in the order
// they were created.
bool byBegin(const Splice& a, const Splice& b) { return a.begin < b.begin; }

// `raw` (an attribute value as the transform writes it) fit to stand
// between `quote`s.
std::string requoted(std::string_view raw, char quote) {
  // `raw` is already escaped markup, so '&' is left alone and just the delimiter is replaced: say
  // "hi", written between apostrophes, becomes say &quot;hi&quot; for a double-quoted value.
  std::string out;
  for (char c : raw) {
    if (c == quote) {
      out += quote == '"' ? "&quot;" : "&apos;";
    } else {
      out += c;
    }
  }
  return out;
}

// The blanks before `at` on its line, when only blanks stand there.
std::string_view indentBefore(std::string_view document, size_t at) {
  // Gives an empty view when something other than blanks precedes `at` on the line, so an element
  // standing inline adds no indentation. The view points into the document and does not outlive a
  // change of it.
  size_t start = at;
  while (start > 0 &&
         (document[start - 1] == ' ' || document[start - 1] == '\t')) {
    --start;
  }
  if (start > 0 && document[start - 1] != '\n') return {};
  return document.substr(start, at - start);
}

std::string lineEndOf(std::string_view document) {
  // The first line end decides for the whole document. Without any line end the result is LF.
  const size_t newline = document.find('\n');
  return newline != std::string_view::npos && newline > 0 &&
                 document[newline - 1] == '\r'
             ? "\r\n"
             : "\n";
}

// Holds the working text that the steps change one after another. A step walks text_ to get
// targets, builds splices from their offsets and hands them to make, which replaces text_; from
// then on those offsets and any views into the old text are stale, so each step walks anew. The
// notes list belongs to the caller and has to outlive the run.
class TransformRun {
 public:
  TransformRun(std::string_view document, bool verbose,
               std::vector<TransformNote>& notes)
      : text_(document),
        verbose_(verbose),
        utf8_(readsAsUtf8(document)),
        notes_(notes) {}

  Outcome apply(const TransformStep& step);
  // Fails when the document (read as UTF-8) holds what is no XML character.
  Outcome checkOriginal() const {
    return utf8_ ? checkUtf8Characters(text_) : Outcome::success();
  }
  // Fails when what `step` wrote holds what is no XML character.
  Outcome checkWritten(const TransformStep& step) const;
  std::string& text() { return text_; }

 private:
  Outcome walk(const StrictPath& path, std::vector<Target>& targets);
  void note(const TransformStep& step, TransformNote::Kind kind,
            size_t count = 0, std::string name = std::string());
  Outcome replace(const TransformStep& step, const Target& target);
  Outcome remove(const TransformStep& step, std::vector<Target>& targets);
  Outcome insert(const TransformStep& step);
  Outcome setAttributes(const TransformStep& step,
                        const std::vector<Target>& targets);
  Outcome removeAttributes(const TransformStep& step,
                           const std::vector<Target>& targets);
  Outcome commentOut(const TransformStep& step, const Target& target);
  Outcome checkDocument(const TransformStep& step) const;
  void make(std::vector<Splice> splices);

  std::string text_;
  bool verbose_;
  bool utf8_;           // the document reads as UTF-8
  // Set by make, reported by checkWritten. The first failure is kept, and since applyTransform
  // asks after each successful step, it belongs to the step just applied.
  Outcome unwritable_;  // a new text's character that is none of XML's
  std::vector<TransformNote>& notes_;
};

// Targets are handed over even when the walk fails, so callers look at the outcome before using
// them.
Outcome TransformRun::walk(const StrictPath& path,
                           std::vector<Target>& targets) {
  StrictResult result;
  Outcome outcome = walkStrict(text_, path, result);
  targets = std::move(result.targets);
  return outcome;
}

void TransformRun::note(const TransformStep& step, TransformNote::Kind kind,
                        size_t count, std::string name) {
  TransformNote one;
  one.kind = kind;
  one.at = step.at;
  one.verb = step.verbName;
  one.xpath = step.xpath;
  one.name = std::move(name);
  one.count = count;
  // Warnings are recorded in any case; kApplied and kRepeats pass only in verbose mode.
  if (one.warning() || verbose_) notes_.push_back(std::move(one));
}

void TransformRun::make(std::vector<Splice> splices) {
  std::stable_sort(splices.begin(), splices.end(), byBegin);
  for (const Splice& splice : splices) {
    // Checks the new texts alone, as checkOriginal has already covered the rest. For a document
    // that does not read as UTF-8 the check is skipped. The splices are applied even after a
    // failed check, and applyTransform then discards the result.
    if (!utf8_ || !unwritable_.ok()) break;
    unwritable_ = checkUtf8Characters(splice.text);
  }
  text_ = applySplices(text_, splices);
}

// The step's element read as the one item of a fragment.
Outcome fragmentItem(const TransformStep& step, FragmentItem& item) {
  std::vector<FragmentItem> items;
  Outcome outcome = readFragment(step.fragment, items);
  if (!outcome.ok()) return outcome;
  // A successful readFragment guarantees at least one element, so the first item exists.
  item = items[0];
  return outcome;
}

Outcome TransformRun::replace(const TransformStep& step, const Target& target) {
  FragmentItem item;
  Outcome outcome = fragmentItem(step, item);
  if (!outcome.ok()) return outcome;
  // Laid out before make, while the target's offsets still fit the text. The blanks before the
  // element stay in the document, so layOut indents just the later lines of the new one.
  std::string laidOut =
      layOut(item, indentBefore(text_, target.openBegin), lineEndOf(text_));
  make({Splice(target.openBegin, target.closeEnd, std::move(laidOut))});
  // The new markup may use a prefix that is declared in the transform but not at this place, which
  // shows only when the whole document is read again.
  return checkDocument(step);
}

Outcome TransformRun::remove(const TransformStep& step,
                             std::vector<Target>& targets) {
  // Apply has returned for an empty list by now, so resize shortens the list and does not invent a
  // target.
  if (step.verb == TransformVerb::kRemove) targets.resize(1);
  std::vector<Splice> splices;
  size_t removedTo = 0;
  for (const Target& target : targets) {
    if (target.documentElement) {
      return transformFailure(TransformProblem::kDocumentElement, step.verbName);
    }
    // With targets in document order, one that starts before the last removed end lies inside it.
    // After removing 10 to 50, a target at 20 is skipped, as overlapping splices would cut the
    // same bytes twice, while one at 50 is taken.
    if (target.openBegin < removedTo) continue;  // inside one removed
    splices.push_back(deleteSplice(text_, target, false));
    removedTo = target.closeEnd;
  }
  // Noted before make, because moving the splices out would lose their count.
  note(step, TransformNote::Kind::kApplied, splices.size());
  make(std::move(splices));
  return Outcome::success();
}

Outcome TransformRun::insert(const TransformStep& step) {
  const bool sibling = step.verb == TransformVerb::kInsertBefore ||
                       step.verb == TransformVerb::kInsertAfter;
  // An empty parent path means the step stands on the document element, which has no parent
  // element to insert into.
  if (!sibling && step.parentXpath.empty()) {
    return transformFailure(TransformProblem::kDocumentElement, step.verbName);
  }
  const StrictPath& path = sibling ? step.argumentPath : step.parentPath;
  const std::string& xpath = sibling ? step.argumentXpath : step.parentXpath;
  if (!path.attribute.empty()) {
    return transformFailure(TransformProblem::kNotElement, step.verbName, xpath);
  }
  std::vector<Target> places;
  Outcome outcome = walk(path, places);
  if (!outcome.ok()) return outcome;
  if (places.empty()) {
    return transformFailure(sibling ? TransformProblem::kArgumentNoMatch
                               : TransformProblem::kNoParent,
                       step.verbName, xpath);
  }
  // A sibling of the document element would give the document a second root.
  if (sibling && places[0].documentElement) {
    return transformFailure(TransformProblem::kDocumentElement, step.verbName);
  }
  FragmentItem item;
  outcome = fragmentItem(step, item);
  if (!outcome.ok()) return outcome;
  const Placement where =
      step.verb == TransformVerb::kInsertBefore  ? Placement::kBefore
      : step.verb == TransformVerb::kInsertAfter ? Placement::kAfter
                                                 : Placement::kLastChild;
  bool present = false;
  // The last argument makes the item go in even when an equal one already stands there.
  // InsertIfMissing has been decided in apply by its path, so no comparison of content is wanted
  // here.
  make({insertSplice(text_, places[0], where, {item}, present, true)});
  note(step, TransformNote::Kind::kApplied, 1);
  // A second run adds the element again for these verbs. After InsertIfMissing the path is looked
  // up first, so it gets no such note.
  if (step.verb != TransformVerb::kInsertIfMissing) {
    note(step, TransformNote::Kind::kRepeats);
  }
  return checkDocument(step);
}

// The attributes a SetAttributes or RemoveAttributes step names: its
// arguments, or (none, or "*") every one of `own`.
std::vector<std::string> namedAttributes(
    const TransformStep& step,
    const std::vector<std::pair<std::string, std::string>>& own) {
  std::vector<std::string> names;
  const bool every = step.arguments.empty() ||
                     (step.arguments.size() == 1 && step.arguments[0] == "*");
  if (!every) return step.arguments;
  for (const auto& attribute : own) names.push_back(attribute.first);
  return names;
}

Outcome TransformRun::setAttributes(const TransformStep& step,
                                    const std::vector<Target>& targets) {
  std::vector<std::pair<std::string, std::string>> wanted;
  // Resolved once for all targets, so a name missing from the transform's element gives one
  // warning and not one per target.
  for (const std::string& name : namedAttributes(step, step.attributes)) {
    const auto it = std::find_if(
        step.attributes.begin(), step.attributes.end(),
        [&](const auto& attribute) { return attribute.first == name; });
    if (it == step.attributes.end()) {
      note(step, TransformNote::Kind::kAttributeMissing, 0, name);
    } else {
      wanted.push_back(*it);
    }
  }
  std::vector<Splice> splices;
  for (const Target& target : targets) {
    const auto present = attributesOf(text_, target.openBegin);
    // The npos start means that nothing has been added yet. New attributes of a tag all go in at
    // the same offset, so their texts are joined in order into this one splice.
    Splice added(std::string::npos, std::string::npos, "");
    for (const auto& pair : wanted) {
      const auto& name = pair.first;
      const auto& raw = pair.second;
      const auto it = std::find_if(
          present.begin(), present.end(),
          [&](const auto& attribute) { return attribute.first == name; });
      if (it != present.end()) {
        const size_t begin =
            static_cast<size_t>(it->second.data() - text_.data());
        const size_t end = begin + it->second.size();
        // The value's view ends just before its closing quote, so text_[end] is the quote the new
        // value has to fit. A value that already agrees makes no splice.
        std::string value = requoted(raw, text_[end]);
        if (value != it->second) splices.emplace_back(begin, end, value);
        continue;
      }
      Splice one;
      Outcome outcome =
          addAttributeSplice(text_, target, name, raw, false, one);
      if (!outcome.ok()) {
        // The value is tried as written first. When it holds the quote the tag uses, the failure
        // tells which one, and the second try has that character replaced by a reference.
        const char quote = outcome.get<AttributeFacts>()->quote;
        outcome = addAttributeSplice(text_, target, name, requoted(raw, quote),
                                     false, one);
      }
      if (!outcome.ok()) return outcome;
      added.begin = added.end = one.begin;
      added.text += one.text;
    }
    if (added.begin != std::string::npos) splices.push_back(std::move(added));
  }
  note(step, TransformNote::Kind::kApplied,
       splices.empty() ? 0 : targets.size());
  // Splices are applied after the loop, not inside it: the attribute views and target offsets
  // refer to the text as it was walked.
  make(std::move(splices));
  return Outcome::success();
}

Outcome TransformRun::removeAttributes(const TransformStep& step,
                                       const std::vector<Target>& targets) {
  std::vector<Splice> splices;
  for (const Target& target : targets) {
    const auto present = attributesOf(text_, target.openBegin);
    std::vector<std::pair<std::string, std::string>> own;
    for (const auto& [name, value] : present) {
      // Namespace declarations do not count among "every" attribute, since taking one out would
      // unbind the prefixes that rely on it. The values stay empty because namedAttributes reads
      // just the names.
      if (name != "xmlns" && name.compare(0, 6, "xmlns:") != 0) {
        own.emplace_back(std::string(name), std::string());
      }
    }
    const std::vector<std::string> names = namedAttributes(step, own);
    for (const auto& [name, value] : present) {
      if (std::find(names.begin(), names.end(), name) == names.end()) continue;
      // A copy of the element's target is pointed at this attribute's value, the form in which
      // deleteSplice takes an attribute. The closing quote sits at valueEnd.
      Target attribute = target;
      attribute.hasAttribute = true;
      attribute.valueBegin = static_cast<size_t>(value.data() - text_.data());
      attribute.valueEnd = attribute.valueBegin + value.size();
      attribute.quote = text_[attribute.valueEnd];
      splices.push_back(deleteSplice(text_, attribute, true));
    }
  }
  note(step, TransformNote::Kind::kApplied, splices.size());
  make(std::move(splices));
  return Outcome::success();
}

Outcome TransformRun::commentOut(const TransformStep& step,
                                 const Target& target) {
  // Commenting out the document element would leave a document without a root.
  if (target.documentElement) {
    return transformFailure(TransformProblem::kDocumentElement, step.verbName);
  }
  const std::string_view element = std::string_view(text_).substr(
      target.openBegin, target.closeEnd - target.openBegin);
  // XML allows no "--" inside a comment, so an element that contains a comment of its own, or an
  // attribute value such as "a--b", fails here before anything is changed.
  if (element.find("--") != std::string_view::npos || element.back() == '-') {
    return transformFailure(TransformProblem::kDashesInComment, step.verbName,
                       step.xpath);
  }
  make({Splice(target.openBegin, target.closeEnd,
               "<!--" + std::string(element) + "-->")});
  note(step, TransformNote::Kind::kApplied, 1);
  return Outcome::success();
}

// Fails when the text this step leaves is no well-formed document (a prefix
// the new markup uses that is not declared where it went).
Outcome TransformRun::checkDocument(const TransformStep& step) const {
  MarkupLexer lexer(text_, 0, LexRules::kDocument);
  MarkupToken token;
  // The tokens themselves are not needed; the loop drives the lexer to the end or to its first
  // error, which is read afterwards.
  while (lexer.next(token)) {
  }
  if (lexer.error().ok()) return Outcome::success();
  Outcome outcome =
      transformFailure(TransformProblem::kBreaksDocument, step.verbName, step.xpath);
  outcome.get<TransformFacts>()->fault = readFault(lexer.error());
  return outcome;
}

Outcome TransformRun::checkWritten(const TransformStep& step) const {
  if (unwritable_.ok()) return Outcome::success();
  Outcome outcome =
      transformFailure(TransformProblem::kBreaksDocument, step.verbName, step.xpath);
  outcome.get<TransformFacts>()->fault = readFault(unwritable_);
  return outcome;
}

// The step's path is walked for every verb, so a failing walk stops an Insert too, although Insert
// does not use the targets found. A path that matches nothing is a warning and not a failure, and
// the following steps still run.
Outcome TransformRun::apply(const TransformStep& step) {
  if (!step.path.attribute.empty()) {
    return transformFailure(TransformProblem::kNotElement, step.verbName,
                       step.xpath);
  }
  std::vector<Target> targets;
  Outcome outcome = walk(step.path, targets);
  if (!outcome.ok()) return outcome;
  switch (step.verb) {
    case TransformVerb::kInsert:
    case TransformVerb::kInsertBefore:
    case TransformVerb::kInsertAfter:
      return insert(step);
    case TransformVerb::kInsertIfMissing:
      if (!targets.empty()) {
        // A count of 0 says the element was already there and the text stays as it is.
        note(step, TransformNote::Kind::kApplied, 0);
        return Outcome::success();
      }
      return insert(step);
    default:
      break;
  }
  if (targets.empty()) {
    note(step, TransformNote::Kind::kNoMatch);
    return Outcome::success();
  }
  // From here on there is at least one target, which targets[0] and the resize in remove depend
  // on.
  switch (step.verb) {
    case TransformVerb::kReplace:
      // Replace works on the first match in any case; the warning gives the number of matches
      // found.
      if (targets.size() > 1) {
        note(step, TransformNote::Kind::kSeveralMatches, targets.size());
      }
      note(step, TransformNote::Kind::kApplied, 1);
      return replace(step, targets[0]);
    case TransformVerb::kRemove:
    case TransformVerb::kRemoveAll:
      return remove(step, targets);
    case TransformVerb::kSetAttributes:
      return setAttributes(step, targets);
    case TransformVerb::kRemoveAttributes:
      return removeAttributes(step, targets);
    case TransformVerb::kCommentOut:
      return commentOut(step, targets[0]);
    default:
      return Outcome::success();
  }
}

}  // namespace

Outcome applyTransform(std::string_view document,
                       const std::vector<TransformStep>& steps, bool verbose,
                       std::string& result, std::vector<TransformNote>& notes,
                       size_t& failed) {
  TransformRun run(document, verbose, notes);
  // A transform of no steps leaves the document as it is, unread.
  Outcome checked = steps.empty() ? Outcome::success() : run.checkOriginal();
  if (!checked.ok()) {
    // No step has run yet, so a fault of the document itself is reported under index 0.
    failed = 0;
    return checked;
  }
  for (size_t k = 0; k < steps.size(); ++k) {
    Outcome outcome = run.apply(steps[k]);
    // Asked only when the step succeeded, so a step's own failure takes precedence over a bad
    // character in what it wrote.
    if (outcome.ok()) outcome = run.checkWritten(steps[k]);
    if (!outcome.ok()) {
      failed = k;
      return outcome;
    }
  }
  // Reached only when all steps succeeded. On a failure `result` keeps what the caller had in it,
  // and the partly changed text goes away with the run.
  result = std::move(run.text());
  return Outcome::success();
}

}  // namespace tagsplice
