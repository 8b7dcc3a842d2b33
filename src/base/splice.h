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

// Returns `text` with `splices` (sorted, not overlapping) put in.
std::string applySplices(std::string_view text,
                         const std::vector<Splice>& splices);

// Sets `out` to what applySplices returns, reusing the room `out` has.
void applySplicesInto(std::string_view text, const std::vector<Splice>& splices,
                      std::string& out);

}  // namespace tagsplice

#endif  // TAGSPLICE_BASE_SPLICE_H_
