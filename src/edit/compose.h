// The edits of one run combined into one change of the document: each edit
// planned on the text the ones before it leave, kept as splices over the
// original while the edits do not see each other's changes.
#ifndef TAGSPLICE_COMPOSE_H_
#define TAGSPLICE_COMPOSE_H_

#include <string>
#include <string_view>
#include <vector>

#include "edit_request.h"
#include "splice.h"

namespace tagsplice {

// What the edits of a run make of the document: the splices over the
// original text, or (once an edit had to see another's change) the whole
// new text; and what they read and report.
struct EditPlan {
  bool rewritten = false;  // `text` holds the new document
  std::string text;
  std::string spare;
  std::vector<Splice> splices;  // sorted, over the original
  bool changed = false;         // some edit changes a byte
  // --get and --count: the values read; with --json, the matches.
  std::vector<std::string> values;
  bool json = false;
  std::vector<MatchEntry> matches;
  // Under -v: what each edit did, located in the text it was made on.
  std::vector<EditDone> done;
  std::vector<WalkNote> notes;
};

// Makes every edit of `asks` on `original`, in order, each on the text the
// ones before it leave, filling `plan`. `unicode`: located columns count
// characters. On failure the outcome carries which edit failed (located
// under -v) and `plan` is not to be used.
Outcome planEdits(std::string_view original, bool unicode,
                  const std::vector<EditAsk>& asks,
                  const EditSettings& settings, const Bindings& bindings,
                  EditPlan& plan);

// Locates the places of `outcome`, a failure planEdits gave without -v, in
// the text its edit was planned on (`original` with what `plan` holds then).
void locateFailure(std::string_view original, const EditPlan& plan,
                   bool unicode, Outcome& outcome);

// Adds `later` (splices over the original, from an edit walked there) to
// `composed`: a later splice over an earlier one's whole range replaces it.
// Returns false, leaving `composed` not to be used, when one lies inside or
// across another.
bool compose(std::vector<Splice>& composed, std::vector<Splice> later);

}  // namespace tagsplice

#endif  // TAGSPLICE_COMPOSE_H_
