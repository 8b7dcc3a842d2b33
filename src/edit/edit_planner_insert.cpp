// --add, --insert-before, --insert-after: the fragment's elements put in at
// every selected element, unless they stand there already.
#include "edit_planner.h"
#include "edit_spans.h"
#include "fragment.h"

namespace tagsplice {
namespace {

Placement placementOf(Insert insert) {
  switch (insert) {
    case Insert::kBefore:
      return Placement::kBefore;
    case Insert::kAfter:
      return Placement::kAfter;
    default:
      return Placement::kLastChild;
  }
}

}  // namespace

Outcome EditPlanner::planInsert(const EditAsk& ask, const StrictPath& path) {
  if (settings_.get) {
    return Outcome::cannotCreate(CreateRefusal::kGet, "--get");
  }
  if (!path.attribute.empty()) {
    return Outcome::cannotCreate(CreateRefusal::kAttributeInsert,
                                 "@" + path.attribute);
  }
  std::vector<FragmentItem> items;
  Outcome read = readFragment(ask.text, items);
  if (!read.ok()) {
    read.get<UnsafeTextFacts>()->place = TextPlace::kElementsFor;
    read.get<UnsafeTextFacts>()->placeName = std::string(ask.xpath);
    return read;
  }
  StrictResult result;
  Outcome outcome = walkStrict(text_, path, result);
  if (!outcome.ok()) return outcome;
  const std::vector<Target>& selected = result.targets;
  if (selected.empty()) {
    if (!settings_.ignoreMissing) return explainMiss(text_, ask.xpath, path);
    record(EditDone::Kind::kNothingSelected, ask, false,
           std::string_view::npos, std::string_view::npos);
    return Outcome::success();
  }
  if (selected.size() > 1 && !settings_.all) return ambiguous(selected);
  const Placement where = placementOf(ask.insert);
  for (const Target& target : selected) {
    if (where != Placement::kLastChild && target.documentElement) {
      return Outcome::cannotCreate(CreateRefusal::kBesideRoot,
                                   std::string(target.name));
    }
    bool present = false;
    Splice splice = insertSplice(text_, target, where, items, present);
    if (present) {
      record(EditDone::Kind::kAlreadyThere, ask, false, std::string_view::npos,
             std::string_view::npos);
      continue;
    }
    Outcome declared = checkWellFormedWith(splice);
    if (!declared.ok()) return declared;
    recordMade(ask, false, splice);
    done.back().kind = EditDone::Kind::kInsert;
    splices.push_back(std::move(splice));
  }
  return Outcome::success();
}

// Fails when the document with `splice` in would not be well-formed (a
// prefix a new element uses that is not declared where it goes). Only a new
// text with a ':' pays for reading the document once more.
Outcome EditPlanner::checkWellFormedWith(const Splice& splice) const {
  if (splice.text.find(':') == std::string::npos) return Outcome::success();
  const Outcome read = readWith(splice);
  if (read.ok()) return read;
  Outcome outcome = Outcome::unsafe(UnsafeWhat::kRead);
  outcome.get<UnsafeTextFacts>()->fault = readFault(read);
  outcome.get<UnsafeTextFacts>()->place = TextPlace::kWhereElementsGo;
  return outcome;
}

}  // namespace tagsplice
