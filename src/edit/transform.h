// A configuration transform (the XML Document Transform format: elements of
// the document's shape carrying xdt:Transform and xdt:Locator) read into
// steps, each a path and what to do there, and applied in document order on
// the text the steps before it leave, every other byte kept.
#ifndef TAGSPLICE_TRANSFORM_H_
#define TAGSPLICE_TRANSFORM_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "namespaces.h"
#include "outcome.h"
#include "strict_path.h"

namespace tagsplice {

inline constexpr std::string_view kXdtNamespace =
    "http://schemas.microsoft.com/XML-Document-Transform";

enum class TransformVerb {
  kReplace,
  kRemove,
  kRemoveAll,
  kInsert,
  kInsertIfMissing,
  kInsertBefore,
  kInsertAfter,
  kSetAttributes,
  kRemoveAttributes,
  kCommentOut,
};

// One element of the transform that carries xdt:Transform.
struct TransformStep {
  TransformVerb verb = TransformVerb::kReplace;
  std::string verbName;                       // "SetAttributes", as written
  std::vector<std::string> arguments;         // split on commas, trimmed
  std::string xpath;                          // the element's path, as made
  std::string parentXpath;                    // its parent's (empty at the top)
  std::string argumentXpath;                  // InsertBefore/After: absolute
  StrictPath path, parentPath, argumentPath;  // read and bound
  // The element as the transform writes it, without its xdt: attributes
  // and the XDT namespace declaration, preceded by as many blanks as its
  // '<' stands from its line's start.
  std::string fragment;
  // Its own attributes but xdt: ones and namespace declarations, values as
  // written.
  std::vector<std::pair<std::string, std::string>> attributes;
  Position at;  // its opening tag in the transform, located
};

// Something reading or applying a step did that the user may want to hear
// of.
struct TransformNote {
  enum class Kind {
    kNoMatch,            // warning: the path selects nothing
    kSeveralMatches,     // warning: only the first of `count` was used
    kAttributeMissing,   // warning: `name`, named, is not on the element
    kApplied,            // -v: `count` elements changed
    kRepeats,            // -v: an Insert that a second run repeats
    kArgumentsIgnored,   // warning: the verb takes none; `name` is ignored
    kUnknownAttribute,   // warning: xdt: attribute `name` is none known
  };
  Kind kind = Kind::kNoMatch;
  Position at;  // the step's element in the transform
  std::string verb;
  std::string xpath;
  std::string name;
  size_t count = 0;
  bool warning() const {
    return kind != Kind::kApplied && kind != Kind::kRepeats;
  }
};

// Reads `transform` (well-formed XML) into `steps`, in document order.
// Fails, with `at` located in the transform, for malformed markup, an
// unknown verb or locator, or a path the strict grammar cannot express. A
// transform that never declares the XDT namespace gives no steps. `notes`,
// when given, gets a warning for arguments given to a verb that takes none
// (Replace(x)) and for each xdt: attribute other than Transform and
// Locator, each at its element.
Outcome readTransform(std::string_view transform,
                      std::vector<TransformStep>& steps,
                      std::vector<TransformNote>* notes = nullptr);

// Applies `steps` to `document` in order, each on the text the ones before
// it leave, into `result`; `notes` gets the warnings (and, with `verbose`,
// what each step did). On failure `failed` is the step's index and `result`
// is not to be used.
Outcome applyTransform(std::string_view document,
                       const std::vector<TransformStep>& steps, bool verbose,
                       std::string& result, std::vector<TransformNote>& notes,
                       size_t& failed);

// Returns the failure `problem` of the transform, about `name` (a verb, a
// locator, an attribute) and, where one is known, the step's `path`.
Outcome transformFailure(TransformProblem problem, std::string name,
                         std::string path = std::string());

}  // namespace tagsplice

#endif  // TAGSPLICE_TRANSFORM_H_
