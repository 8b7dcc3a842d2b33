// The edits made on targets: replacing a content or an attribute value,
// deleting an element or attribute, making what a path names when it is
// missing, and escaping text as a value. Each gives splices over the working
// text; nothing here copies the document.
#ifndef TAGSPLICE_EDIT_SPANS_H_
#define TAGSPLICE_EDIT_SPANS_H_

#include <string>
#include <string_view>
#include <vector>

#include "splice.h"
#include "target.h"
#include "fragment.h"
#include "outcome.h"
#include "strict_path.h"

namespace tagsplice {

// Returns `text` as a value: '&', '<' and '>' as entity references; with a
// `quote` (an attribute value), also that quote, tab, CR and LF as
// references.
std::string escapeText(std::string_view text, char quote);

// The splice that puts `text` in place of the target's content (an
// empty-element tag is opened into <name ...>text</name>), or of its
// attribute value when `attribute` is set.
Splice replaceSplice(std::string_view document, const Target& target,
                     bool attribute, std::string text);

// The splice that removes the target element (with its whole lines when it
// stands alone on them), or its attribute with the blank before it.
Splice deleteSplice(std::string_view document, const Target& target,
                    bool attribute);

// The splice that adds attribute `name` with `value` (escaped first when
// `escape` is set) at the end of the target's opening tag, quoted like the
// tag's other attributes. Fails when an unescaped value holds that quote.
Outcome addAttributeSplice(std::string_view document, const Target& target,
                           std::string_view name, std::string_view value,
                           bool escape, Splice& splice);

// Makes steps [firstMissing, end) of `path` under `parent` (the one element
// steps before it select), laid out like the document, with `text` as the
// final content or attribute value (escaped first when `escape` is set).
// Fails (kCannotCreate) for a step that names no single element: "//", "*"
// or a position.
// `declare`: namespace declarations (prefix, URI) the first new element
// carries.
Outcome createSplice(
    std::string_view document, const StrictPath& path, size_t firstMissing,
    const Target& parent, std::string_view text, bool escape, Splice& splice,
    const std::vector<std::pair<std::string, std::string>>& declare = {});

// Where new elements go: the last children of the target, or its siblings
// just before or just after it.
enum class Placement { kLastChild, kBefore, kAfter };

// The splice that puts `items` (a fragment's) where `where` says, laid out
// like the document: each on a line of its own, indented as its neighbours,
// where those stand on lines of their own; inline otherwise. Sets `present`
// (and returns an empty splice at the place) when the items that stand
// there already are these, layout aside, or (before, after) when the target
// is one of them, standing among the others as they were put in. With
// `always` they go in even then (and `present` stays false).
Splice insertSplice(std::string_view document, const Target& target,
                    Placement where, const std::vector<FragmentItem>& items,
                    bool& present, bool always = false);

// Whether any of `splices` changes a byte of `document`.
bool changes(std::string_view document, const std::vector<Splice>& splices);

}  // namespace tagsplice

#endif  // TAGSPLICE_EDIT_SPANS_H_
