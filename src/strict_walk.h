// The strict walk: the path read as an XPath subset over the document read
// as XML markup, in one forward pass, keeping only the open elements and the
// conditions still undecided (never a tree).
#ifndef TAGSPLICE_STRICT_WALK_H_
#define TAGSPLICE_STRICT_WALK_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "edit_target.h"
#include "outcome.h"
#include "strict_path.h"

namespace tagsplice {

struct StrictResult {
  std::vector<Target> targets;  // every selected element, in document order
  // The deepest step some element matched (npos: not even the first), and
  // the first element that did.
  size_t deepestStep = std::string_view::npos;
  size_t deepestAt = std::string_view::npos;
};

// Reads all of `document` and fills `result` with the elements the steps of
// `path` select (looking up its final "@attr" in each). Fails only on
// malformed markup, with the reason and its offset.
Outcome walkStrict(std::string_view document, const StrictPath& path,
                   StrictResult& result);

// The reason for a walk that selected nothing.
Outcome noMatchOutcome(const StrictPath& path, const StrictResult& result);

// Where offset `at` stands in `document` read as markup: inside a comment
// (its start in `comment`), and the opening tag of the element that
// encloses it (`parent`, npos at the top). False when the markup up to
// `at` is malformed.
bool placeOf(std::string_view document, size_t at, size_t& comment,
             size_t& parent);

}  // namespace tagsplice

#endif  // TAGSPLICE_STRICT_WALK_H_
