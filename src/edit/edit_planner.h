// One edit of a run turned into splices over the text it is planned on (or,
// for --get, into values): one planner per mode, each in a file of its own
// (plain, strict replace and read, missing and create, insert), and the
// settle check every strict replacement passes (a replacement that undoes
// its own path is refused only where the run creates).
#ifndef TAGSPLICE_EDIT_PLANNER_H_
#define TAGSPLICE_EDIT_PLANNER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "edit_request.h"
#include "path_syntax.h"
#include "plain_walk.h"
#include "splice.h"
#include "strict_walk.h"
#include "target.h"

namespace tagsplice {

// What the plain walk found for one edit: its outcome, the span, and (for
// -v) the opening tags it went through.
struct PlainFound {
  Outcome outcome;
  ContentSpan span;
  std::vector<size_t> opens;
};

// The plain walk of `ask` over `text` as the planner makes it under
// `settings`.
PlainFound findPlain(const EditSettings& settings, std::string_view text,
                     const EditAsk& ask);

class EditPlanner {
 public:
  // Plans over `text`, which must outlive the planner; `bindings` are the
  // run's --ns bindings.
  EditPlanner(const EditSettings& settings, std::string_view text,
              const Bindings& bindings)
      : settings_(settings), text_(text), bindings_(bindings) {}

  // Plans `ask`, filling the results below. Fails with the reason, its
  // positions offsets into the text (not yet located).
  Outcome plan(const EditAsk& ask);

  // The walk of this edit's path over this text, made already (with the
  // other edits' paths, in one pass).
  void useWalk(const StrictResult* walked) { walked_ = walked; }

  // The plain walk of this edit's path over this text, made already (beside
  // the other edits' walks).
  void useFound(const PlainFound* found) { found_ = found; }

  std::vector<Splice> splices;     // unsorted
  std::vector<std::string> values;  // --get, --count
  bool json = false;                // --get --json: `matches` is the answer
  std::vector<MatchEntry> matches;
  std::vector<EditDone> done;
  std::vector<WalkNote> notes;

 private:
  // Plain walk (edit_planner_plain.cpp).
  Outcome planPlain(const EditAsk& ask);
  void hintStrict(const EditAsk& ask, Outcome& outcome) const;
  void noteSurprises(const std::vector<size_t>& opens,
                     const std::vector<PathPiece>& pieces);

  // Strict replace, read and delete (edit_planner_strict.cpp).
  Outcome planStrict(const EditAsk& ask, const BoundPath& bound, bool& made);
  Outcome checkNested(const std::vector<Target>& selected) const;
  void leaveOutNested(const EditAsk& ask, std::vector<Target>& selected);
  void readValue(const Target& target, bool attribute);
  Outcome planDelete(const EditAsk& ask, const Target& target, bool attribute);
  Outcome checkDeclarationUnused(const Splice& splice) const;
  Outcome planReplace(const EditAsk& ask, const StrictPath& path,
                      const Target& target);
  std::vector<MatchEntry> entriesOf(const std::vector<Target>& targets,
                                    bool attribute) const;

  // What the path does not find (edit_planner_missing.cpp).
  Outcome planMissing(const EditAsk& ask, const BoundPath& bound,
                      const StrictResult& result);
  Outcome deleteMissing(const EditAsk& ask, const StrictPath& path,
                        bool elementFound);
  Outcome checkCreatable(const EditAsk& ask, const StrictPath& path) const;
  Outcome addMissingAttributes(const EditAsk& ask, const BoundPath& bound,
                               const std::vector<Target>& targets);
  Outcome makeMissingElements(const EditAsk& ask, const BoundPath& bound);
  void qualifyNames(const StrictPath& written, size_t tagStart,
                    size_t firstMade, StrictPath& path,
                    Bindings& declare) const;
  bool creates(const EditAsk& ask) const {
    return (settings_.create || ask.create) && !ask.remove;
  }

  // --add, --insert-before, --insert-after (edit_planner_insert.cpp).
  Outcome planInsert(const EditAsk& ask, const StrictPath& path);
  Outcome checkWellFormedWith(const Splice& splice) const;

  // Settling and value checks (edit_planner_settle.cpp).
  Outcome checkSettles(const EditAsk& ask, const StrictPath& path);
  std::string wantedValue(const EditAsk& ask, bool attribute) const;
  std::vector<size_t> replacedOpensAfter(
      const std::vector<Splice>& sorted) const;
  void noteNoLongerSelected(const EditAsk& ask, const StrictPath& path,
                            size_t stillSelected);
  bool sameValue(const Target& target, bool attribute,
                 const std::string& replacement) const;
  Splice keepSplice(const Target& target, bool attribute) const;
  Outcome checkNewText(std::string_view text, bool attribute, char quote,
                       std::string where) const;
  Outcome checkPrefixesDeclared(const StrictPath& path,
                                const Splice& splice) const;
  Outcome readWith(const Splice& splice) const;

  // The report (edit_planner.cpp).
  void record(EditDone::Kind kind, const EditAsk& ask, bool attribute,
              size_t from, size_t to);
  void recordMade(const EditAsk& ask, bool attribute, const Splice& splice);
  void recordValues(const EditAsk& ask, bool attribute, const Target* target,
                    bool hasNew);

  const EditSettings& settings_;
  std::string_view text_;
  const Bindings& bindings_;
  const StrictResult* walked_ = nullptr;
  const PlainFound* found_ = nullptr;
  // The opening tags of the elements planReplace() edited, in order.
  std::vector<size_t> replacedOpens_;
};

// Whether a replacement could change what `path` selects: the path tests
// the content it replaces (a text, a child) or the attribute it sets, or
// the new content `text` brings markup.
bool mayUnsettle(const StrictPath& path, std::string_view text);

// The first condition of `path` that an edit of its last element (its
// content, or its final attribute) may undo; empty when none.
std::string touchedCondition(const StrictPath& path);

// The reason for a path that selects more than one element (`matches`
// holds at least two).
Outcome ambiguous(const std::vector<Target>& matches);

}  // namespace tagsplice

#endif  // TAGSPLICE_EDIT_PLANNER_H_
