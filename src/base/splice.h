// A change to the working text: a range of bytes and what goes there.
#ifndef TAGSPLICE_BASE_SPLICE_H_
#define TAGSPLICE_BASE_SPLICE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tagsplice {

// Replace bytes [begin, end) of the working text with `text`.
struct Splice {
  Splice() = default;
  Splice(size_t begin, size_t end, std::string text,
         std::string attribute = std::string())
      : begin(begin),
        end(end),
        text(std::move(text)),
        attribute(std::move(attribute)) {}

  size_t begin = 0;
  size_t end = 0;
  std::string text;
  std::string attribute;  // the attribute whose value it is; empty for content
  // A new value for a content or an attribute value, and nothing else: no
  // tag opened, no element or attribute made or removed.
  bool valueOnly = false;
};

// Every function below takes splices sorted by position and not overlapping.

// How long `length` bytes become once `splices` (all within them) are put
// in.
size_t splicedLength(size_t length, const std::vector<Splice>& splices);

// Appends text[from, to) to `out` with the splices [first, last) put in; all
// of them lie within [from, to).
void appendSpliced(std::string_view text, size_t from, size_t to,
                   const Splice* first, const Splice* last, std::string& out);

// Appends all of `text` to `out` with `splices` put in.
void appendSpliced(std::string_view text, const std::vector<Splice>& splices,
                   std::string& out);

// Returns `text` with `splices` put in.
std::string applySplices(std::string_view text,
                         const std::vector<Splice>& splices);

// Sets `pieces` to what `text` with `splices` put in is made of, in order:
// views of `text` between the splices and of the splices' own texts. False
// (with `pieces` unusable) when the splices are out of order, overlap or run
// past the end of `text`.
bool splicedPieces(std::string_view text, const std::vector<Splice>& splices,
                   std::vector<std::string_view>& pieces);

// Sets `out` to what applySplices returns, reusing the room `out` has.
void applySplicesInto(std::string_view text, const std::vector<Splice>& splices,
                      std::string& out);

}  // namespace tagsplice

#endif  // TAGSPLICE_BASE_SPLICE_H_
