// The plain walk: each piece of the path found by text search for its tags
// (first occurrences, comments and all), each inside the one before.
#ifndef TAGSPLICE_PLAIN_WALK_H_
#define TAGSPLICE_PLAIN_WALK_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "outcome.h"
#include "path_syntax.h"

namespace tagsplice {

// Byte range [begin, end) of the document that the replacement text takes
// the place of: the content of the path's final element, or the value of its
// final "@attr" between the quotes.
struct ContentSpan {
  size_t begin = 0;
  size_t end = 0;
};

// Walks `xpath` through `document` and sets `span` to what `replacement`
// would take the place of. Pieces before the first selector are found as
// first occurrences in the whole document, each inside the one before; a
// selector and every piece after it are searched from the start of the
// previous element's content. On failure returns why, with offsets into
// `document` (not yet located) and `span` untouched.
// When `opens` is given, a success also fills it with the offset of each
// element's opening tag, in path order.
Outcome findEditSpan(std::string_view document, std::string_view xpath,
                     std::string_view replacement, ContentSpan& span,
                     std::vector<size_t>* opens = nullptr);

}  // namespace tagsplice

#endif  // TAGSPLICE_PLAIN_WALK_H_
