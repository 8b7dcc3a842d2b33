// Markup given on the command line to go in as new elements (--add,
// --insert-before, --insert-after): read as XML content, split into its
// top-level items, laid out for the place it goes, and compared with what
// is there so that a second run adds nothing.
#ifndef TAGSPLICE_FRAGMENT_H_
#define TAGSPLICE_FRAGMENT_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"

namespace tagsplice {

// One top-level item of a fragment: an element, a comment, a PI or a text
// that is not blank, as written.
struct FragmentItem {
  std::string text;
  size_t base = 0;  // the column its '<' stands at on its line in the fragment
  bool element = false;
};

// Calls `visit` with where each top-level item of `text` between `from` and
// `to` begins and ends (an element whole, a comment, a PI, a CDATA section,
// a text that is not blank), in order, until `visit` returns false or an
// end tag closes what holds the items.
void forEachItem(std::string_view text, size_t from, size_t to,
                 const std::function<bool(size_t, size_t)>& visit);

// Reads `text` as element content: fails with kUnsafeText unless it is
// well-formed and holds at least one element; fills `items` (the blanks
// between them are layout and are left out).
Outcome readFragment(std::string_view text, std::vector<FragmentItem>& items);

// Returns `item` laid out for a place whose lines start with `indent`: each
// later line of it that starts with markup loses up to `item.base` blanks
// and gets `indent` before them; every line end becomes `lineEnd`.
std::string layOut(const FragmentItem& item, std::string_view indent,
                   std::string_view lineEnd);

// Returns `markup` (elements as written) without the blank texts between
// its tags and with every line end LF: what two layouts of the same
// elements share.
std::string canonicalMarkup(std::string_view markup);

}  // namespace tagsplice

#endif  // TAGSPLICE_FRAGMENT_H_
