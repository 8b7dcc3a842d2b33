// What one edit of a run asks for, as the planners read it, and what an
// edit reports having done.
#ifndef TAGSPLICE_EDIT_REQUEST_H_
#define TAGSPLICE_EDIT_REQUEST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "namespaces.h"
#include "outcome.h"
#include "strict_path.h"

namespace tagsplice {

// Where --add, --insert-before and --insert-after put their elements.
enum class Insert { kNone, kLastChild, kBefore, kAfter };

// The switches of a run that decide how each edit is planned.
struct EditSettings {
  bool strict = false;         // the document read as XML markup
  bool verbose = false;        // collect what -v reports (never more)
  bool explain = false;        // a failure is said: its places are wanted
  bool get = false;            // read the values, change nothing
  bool escape = false;         // texts are values: escaped, or decoded
  bool all = false;            // every match, not exactly one
  bool count = false;          // how many the path selects
  bool json = false;           // --get: each match as JSON
  bool values = false;         // --json: each edit's old and new value
  bool ignoreMissing = false;  // a path that selects nothing is success
  bool create = false;         // make what the path does not find
};

// A strict path read once for the whole run: as written (`written`) and
// with its prefixes bound by --ns (`path`). `read` says how reading went;
// the path is only used when it is ok.
struct BoundPath {
  Outcome read;
  StrictPath written;
  StrictPath path;
};

// Reads "PREFIX=URI" of each of `namespaces` into `bindings`; fails at the
// first that does not read (the rest are then not read).
Outcome bindingsOf(const std::vector<std::string>& namespaces,
                   Bindings& bindings);

// Reads the strict path `xpath` into `bound`, its prefixes bound by
// `bindings` (`bindingsRead`: how reading those went, said once the path
// itself reads). Returns bound.read.
Outcome bindPath(std::string_view xpath, const Bindings& bindings,
                 const Outcome& bindingsRead, BoundPath& bound);

// What one edit asks, in the document's encoding.
struct EditAsk {
  std::string_view xpath;
  std::string_view text;
  bool remove = false;
  Insert insert = Insert::kNone;  // `text` is a fragment to put in
  bool create = false;            // --make: made when missing
  const BoundPath* path = nullptr;  // strict runs: `xpath` read
};

// What one edit did (or, under -n, would do), for the report.
struct EditDone {
  enum class Kind {
    kReplace,
    kDelete,
    kCreate,
    kNothingToDelete,
    kNothingSelected,  // --ignore-missing: the path selects nothing
    kInsert,           // --add, --insert-before, --insert-after
    kAlreadyThere,     // what those would put in stands there already
  };
  Kind kind = Kind::kReplace;
  std::string xpath;
  bool attribute = false;  // the path ended in "@attr"
  Position from, to;       // the replaced range before the edit
  // A create: the lines its new text takes, counted from `from`'s.
  size_t linesBefore = 0;
  size_t linesTo = 0;
  // Under EditSettings::values: the value before and after the edit, as XML
  // reads it (`hasOld`, `hasNew`: the edit has that value).
  bool hasOld = false;
  bool hasNew = false;
  std::string oldValue;
  std::string newValue;
};

// Something the walk or the edit did that the user may not expect.
struct WalkNote {
  enum class Kind {
    kInComment,
    kNotDirectChild,
    kNoLongerSelected,  // a strict replace undid its own path's condition
    kUnknownValues,     // `edited` values held an entity of the DTD
    kNestedLeftOut,     // --get --all left out `edited` matches lying
                        // inside another match (`name`: the path)
  };
  Kind kind = Kind::kInComment;
  std::string name;    // the element edited (kNoLongerSelected,
                       // kUnknownValues: the path)
  std::string parent;  // kNotDirectChild: the element before it in the path;
                       // kNoLongerSelected: the condition undone, if known
  Position at;         // its opening tag
  Position comment;    // kInComment: where the comment starts
  size_t stillSelected = 0;  // kNoLongerSelected: of the `edited` ones
  size_t edited = 0;
};

// One element --get --json shows: a path that selects it alone, its name,
// its value and its attributes.
struct MatchEntry {
  std::string path;
  std::string name;
  std::string value;  // its content, or the attribute's value
  std::vector<std::pair<std::string, std::string>> attributes;
};

}  // namespace tagsplice

#endif  // TAGSPLICE_EDIT_REQUEST_H_
