// The strict walk: the path read as an XPath subset over the document read
// as XML markup, in one forward pass, keeping only the open elements and the
// conditions still undecided (never a tree).
#ifndef TAGSPLICE_STRICT_WALK_H_
#define TAGSPLICE_STRICT_WALK_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "outcome.h"
#include "slice_reader.h"
#include "strict_path.h"
#include "target.h"

namespace tagsplice {

struct StrictResult {
  std::vector<Target> targets;  // every selected element, in document order
  // Values no condition compared: they hold an entity of the document's DTD.
  size_t unknownValues = 0;
};

// Reads all of `document` and fills `result` with the elements the steps of
// `path` select (looking up its final "@attr" in each). Fails only on
// malformed markup, with the reason and its offset.
Outcome walkStrict(std::string_view document, const StrictPath& path,
                   StrictResult& result);

// walkStrict with the document read as `slicing` says (by default: on
// several threads when it is large); the result is the same either way.
Outcome walkStrict(std::string_view document, const StrictPath& path,
                   StrictResult& result, const SliceOptions& slicing);

// Walks `document` once for all of `paths`, filling each of `results` as
// walkStrict would. Fails as walkStrict does.
Outcome walkStrictAll(std::string_view document,
                      const std::vector<StrictPath>& paths,
                      std::vector<StrictResult>& results,
                      const SliceOptions& slicing = SliceOptions());

// The reason why the steps of `path` (written `xpath`) select nothing in
// `document`: the first step that selects nothing under the steps before it,
// where those stand, and how many elements of its name are there (kNoMatch);
// or the failure of a walk over malformed markup.
Outcome explainMiss(std::string_view document, std::string_view xpath,
                    const StrictPath& path);

// The name of the document element of `document` (empty when none).
std::string_view documentElementName(std::string_view document);

// Where offset `at` stands in `document` read as markup: inside a comment
// (its start in `comment`), and the opening tag of the element that
// encloses it (`parent`, npos at the top). False when the markup up to
// `at` is malformed.
bool placeOf(std::string_view document, size_t at, size_t& comment,
             size_t& parent);

}  // namespace tagsplice

#endif  // TAGSPLICE_STRICT_WALK_H_
