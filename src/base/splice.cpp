#include "splice.h"

namespace tagsplice {

void applySplicesInto(std::string_view text, const std::vector<Splice>& splices,
                      std::string& out) {
  size_t size = text.size();
  for (const Splice& splice : splices) {
    size = size - (splice.end - splice.begin) + splice.text.size();
  }
  out.clear();
  out.reserve(size);
  size_t at = 0;
  for (const Splice& splice : splices) {
    out.append(text.substr(at, splice.begin - at));
    out.append(splice.text);
    at = splice.end;
  }
  out.append(text.substr(at));
}

std::string applySplices(std::string_view text,
                         const std::vector<Splice>& splices) {
  std::string out;
  applySplicesInto(text, splices, out);
  return out;
}

}  // namespace tagsplice
