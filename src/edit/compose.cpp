#include "compose.h"

#include <algorithm>
#include <thread>

#include "edit_planner.h"
#include "edit_spans.h"
#include "markup_lexer.h"
#include "side_by_side.h"
#include "strict_walk.h"

namespace tagsplice {
namespace {

bool hasMarkup(std::string_view text) {
  return text.find_first_of("<>") != std::string_view::npos;
}

bool byBegin(const Splice& a, const Splice& b) { return a.begin < b.begin; }

// Whether `later` finds in the text `earlier` leaves exactly what it finds
// in the text before it, shifted: `earlier` neither adds nor removes markup,
// is no attribute `later` tests, and no text a strict condition compares.
bool independent(std::string_view original, const Splice& earlier,
                 const EditAsk& later, bool strict) {
  const std::string_view old =
      original.substr(earlier.begin, earlier.end - earlier.begin);
  if (!earlier.valueOnly || hasMarkup(old) || hasMarkup(earlier.text)) {
    return false;
  }
  if (!earlier.attribute.empty()) {
    if (earlier.text.find_first_of("\"'") != std::string::npos) return false;
    return later.xpath.find("@" + earlier.attribute) == std::string_view::npos;
  }
  if (!strict || !later.path->read.ok()) return true;
  for (const StrictStep& step : later.path->written.steps) {
    for (const Predicate& p : step.predicates) {
      if (p.kind == Predicate::Kind::kValue && p.attribute.empty()) {
        return false;
      }
    }
  }
  return true;
}

// Builds the text the splices of `plan` make of `original`, with room for
// what the edits of `asks` may add, so that each later change goes in place.
void materialize(std::string_view original, const std::vector<EditAsk>& asks,
                 EditPlan& plan) {
  size_t room = 0;
  for (const EditAsk& ask : asks) room += 6 * ask.text.size() + 4096;
  std::string text;
  text.reserve(original.size() + room);
  appendSpliced(original, plan.splices, text);
  plan.text.swap(text);
  plan.splices.clear();
  plan.rewritten = true;
}

// Fills `walked` with the walk of each path of `asks` over `original`, in
// one pass, when the run sets several strict values (no delete, create or
// insert, which change the markup the later walks read); leaves it empty
// otherwise, or when any path or the walk fails (each edit then walks, and
// fails, on its own).
void walkTogether(std::string_view original, const std::vector<EditAsk>& asks,
                  const EditSettings& settings,
                  std::vector<StrictResult>& walked) {
  walked.clear();
  if (!settings.strict || settings.get || settings.create || asks.size() < 2) {
    return;
  }
  std::vector<StrictPath> paths;
  for (const EditAsk& ask : asks) {
    if (ask.remove || ask.create || ask.insert != Insert::kNone) return;
    if (!ask.path->read.ok()) return;
    paths.push_back(ask.path->path);
  }
  if (!walkStrictAll(original, paths, walked).ok()) walked.clear();
}

// The plain walks of a large document are found side by side, each on a
// thread of its own, when the run sets several values on it.
constexpr size_t kFindTogether = size_t{8} << 20;

// Fills `found` with the plain walk of each path of `asks` over `original`,
// side by side, when the run sets several plain values on a large document;
// leaves it empty otherwise (each edit then walks on its own).
void findTogether(std::string_view original, const std::vector<EditAsk>& asks,
                  const EditSettings& settings,
                  std::vector<PlainFound>& found) {
  found.clear();
  if (settings.strict || settings.get || settings.create || asks.size() < 2 ||
      original.size() < kFindTogether ||
      std::thread::hardware_concurrency() < 2) {
    return;
  }
  for (const EditAsk& ask : asks) {
    if (ask.remove || ask.create || ask.insert != Insert::kNone) return;
  }
  found.resize(asks.size());
  sideBySide(asks.size(), [&](size_t k) {
    found[k] = findPlain(settings, original, asks[k]);
  });
}

// Where offset `at` of the original stands once `earlier` (sorted, over the
// original) is made. A place where an earlier splice begins stays before
// its new text unless `after`; a place inside a replaced range keeps its
// distance from the range's start, as far as the new text reaches.
size_t shifted(const std::vector<Splice>& earlier, size_t at, bool after) {
  size_t moved = at;
  for (const Splice& splice : earlier) {
    if (splice.begin > at || (splice.begin == at && !after)) break;
    if (splice.end <= at) {
      moved = moved + splice.text.size() - (splice.end - splice.begin);
    } else {
      const size_t into = std::min(at - splice.begin, splice.text.size());
      return moved - (at - splice.begin) + into;
    }
  }
  return moved;
}

// -v: positions the planner gave as offsets into the text it was made on
// (`planned`), located in the text the earlier edits leave: `planned` with
// `earlier` made (none once the text is rewritten).
class Locator {
 public:
  Locator(std::string_view planned, const std::vector<Splice>& earlier,
          bool unicode)
      : earlier_(earlier), unicode_(unicode), shown_(planned) {
    if (!earlier.empty()) {
      owned_ = applySplices(planned, earlier);
      shown_ = owned_;
    }
  }

  void at(Position& position, bool after = false) const {
    if (!position.known()) return;
    if (!earlier_.empty()) {
      position.offset = shifted(earlier_, position.offset, after);
    }
    locate(shown_, unicode_, position);
  }

  void outcome(Outcome& outcome) const {
    at(outcome.at);
    at(outcome.from);
    at(outcome.to, true);
    at(outcome.hint);
  }

  void edits(EditPlanner& planner, EditPlan& plan) const {
    for (EditDone& done : planner.done) {
      at(done.from);
      at(done.to, true);
      if (done.kind == EditDone::Kind::kCreate ||
          done.kind == EditDone::Kind::kInsert) {
        done.to.line = done.from.line + done.linesTo;
        done.from.line += done.linesBefore;
      }
      plan.done.push_back(std::move(done));
    }
    for (WalkNote& note : planner.notes) {
      at(note.at);
      at(note.comment);
      plan.notes.push_back(std::move(note));
    }
  }

 private:
  const std::vector<Splice>& earlier_;
  bool unicode_;
  std::string owned_;
  std::string_view shown_;
};

// The reading edit of a --get, --count or --json run: its answer.
void takeValues(EditPlanner& planner, EditPlan& plan) {
  plan.values = std::move(planner.values);
  plan.json = planner.json;
  plan.matches = std::move(planner.matches);
  for (WalkNote& note : planner.notes) plan.notes.push_back(std::move(note));
}

// Puts the splices of an edit planned on the rewritten text into it.
void applyToText(const std::vector<Splice>& splices, EditPlan& plan) {
  if (splices.size() == 1 &&
      plan.text.size() - (splices[0].end - splices[0].begin) +
              splices[0].text.size() <=
          plan.text.capacity()) {
    // One change, in the room the text was given: in place.
    const Splice& splice = splices[0];
    plan.text.replace(splice.begin, splice.end - splice.begin, splice.text);
  } else {
    // Two buffers take turns, so that nothing is freed before the save.
    applySplicesInto(plan.text, splices, plan.spare);
    plan.text.swap(plan.spare);
  }
}

// A strict run's first check: a document XML reads as UTF-8 must be UTF-8
// made of XML characters. Left to the planner when a path does not read.
Outcome checkDocumentCharacters(std::string_view original,
                                const std::vector<EditAsk>& asks,
                                const EditSettings& settings, bool& utf8) {
  utf8 = settings.strict && readsAsUtf8(original);
  if (!utf8) return Outcome::success();
  for (const EditAsk& ask : asks) {
    if (ask.path == nullptr || !ask.path->read.ok()) return Outcome::success();
  }
  return checkUtf8Characters(original);
}

// Fails when the new text of a splice `ask` makes holds what is no XML
// character in a UTF-8 document (whatever -e made of it).
Outcome checkNewCharacters(const EditAsk& ask,
                           const std::vector<Splice>& splices) {
  for (const Splice& splice : splices) {
    const Outcome read = checkUtf8Characters(splice.text);
    if (read.ok()) continue;
    Outcome outcome = Outcome::unsafe(UnsafeWhat::kRule);
    UnsafeTextFacts& facts = *outcome.get<UnsafeTextFacts>();
    facts.fault = readFault(read);
    facts.place = !splice.attribute.empty()     ? TextPlace::kValueOf
                  : ask.insert != Insert::kNone ? TextPlace::kElementsFor
                                                : TextPlace::kContentOf;
    facts.placeName = std::string(ask.xpath);
    return outcome;
  }
  return Outcome::success();
}

}  // namespace

void locateFailure(std::string_view original, const EditPlan& plan,
                   bool unicode, Outcome& outcome) {
  static const std::vector<Splice> kNone;
  if (plan.rewritten) {
    Locator(plan.text, kNone, unicode).outcome(outcome);
  } else {
    Locator(original, plan.splices, unicode).outcome(outcome);
  }
}

bool compose(std::vector<Splice>& composed, std::vector<Splice> later) {
  // Both lists are sorted and each is free of overlaps: the later splices
  // that meet one earlier splice are found by a binary search, so an --all
  // edit of n elements composes in n log n.
  std::vector<Splice> kept;
  kept.reserve(composed.size() + later.size());
  for (Splice& earlier : composed) {
    auto it = std::lower_bound(
        later.begin(), later.end(), earlier.begin,
        [](const Splice& splice, size_t at) { return splice.end < at; });
    bool keep = true;
    for (; it != later.end() && it->begin <= earlier.end; ++it) {
      const Splice& splice = *it;
      if (earlier.begin == splice.begin && earlier.end == splice.end) {
        keep = false;  // the same range: the later one replaces it
        continue;
      }
      const bool apart =
          earlier.end <= splice.begin || splice.end <= earlier.begin;
      const bool covered =
          splice.begin <= earlier.begin && earlier.end <= splice.end;
      if (!apart && !covered) return false;
      if (!apart) keep = false;
    }
    if (keep) kept.push_back(std::move(earlier));
  }
  for (Splice& splice : later) kept.push_back(std::move(splice));
  // Earlier before later where two start at one place.
  std::stable_sort(kept.begin(), kept.end(), byBegin);
  composed = std::move(kept);
  return true;
}

Outcome planEdits(std::string_view original, bool unicode,
                  const std::vector<EditAsk>& asks,
                  const EditSettings& settings, const Bindings& bindings,
                  EditPlan& plan) {
  // Several strict values set: their paths walked over the original in one
  // pass (an edit that then walks a text the earlier ones changed walks it
  // again).
  bool utf8;
  Outcome checked = checkDocumentCharacters(original, asks, settings, utf8);
  if (!checked.ok()) return checked;
  std::vector<StrictResult> walked;
  walkTogether(original, asks, settings, walked);
  std::vector<PlainFound> found;
  findTogether(original, asks, settings, found);
  bool spans = !settings.get;
  for (size_t k = 0; k < asks.size(); ++k) {
    if (k > 0 && !plan.rewritten) {
      for (const Splice& earlier : plan.splices) {
        if (!spans) break;
        spans = independent(original, earlier, asks[k], settings.strict);
      }
      if (!spans) materialize(original, asks, plan);
    }
    const std::string_view text =
        plan.rewritten ? std::string_view(plan.text) : original;
    EditPlanner planner(settings, text, bindings);
    if (!plan.rewritten && k < walked.size()) planner.useWalk(&walked[k]);
    if (!plan.rewritten && k < found.size()) planner.useFound(&found[k]);
    Outcome outcome = planner.plan(asks[k]);
    if (outcome.ok() && utf8 && !settings.get) {
      outcome = checkNewCharacters(asks[k], planner.splices);
    }
    if (!outcome.ok()) {
      outcome.edit = k;
      if (settings.verbose) {
        static const std::vector<Splice> kNone;
        Locator(text, plan.rewritten ? kNone : plan.splices, unicode)
            .outcome(outcome);
      }
      return outcome;
    }
    if (settings.get) {
      takeValues(planner, plan);
      return Outcome::success();
    }
    std::sort(planner.splices.begin(), planner.splices.end(), byBegin);
    if (plan.rewritten) {
      if (settings.verbose) Locator(text, {}, unicode).edits(planner, plan);
      applyToText(planner.splices, plan);
      continue;
    }
    // A later edit that makes or removes markup is walked over what the
    // earlier ones left: where it goes and how it is laid out may depend on
    // them.
    const bool valuesOnly =
        std::all_of(planner.splices.begin(), planner.splices.end(),
                    [](const Splice& splice) { return splice.valueOnly; });
    std::vector<Splice> composed = plan.splices;
    if ((plan.splices.empty() || valuesOnly) &&
        compose(composed, planner.splices)) {
      if (settings.verbose) {
        Locator(text, plan.splices, unicode).edits(planner, plan);
      }
      plan.splices = std::move(composed);
      continue;
    }
    // Inside an earlier change: build the text, and walk again over it.
    materialize(original, asks, plan);
    spans = false;
    --k;
  }
  plan.changed =
      plan.rewritten ? plan.text != original : changes(original, plan.splices);
  return Outcome::success();
}

}  // namespace tagsplice
