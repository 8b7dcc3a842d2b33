/*
 * Builds edited text in one left-to-right pass that alternates untouched stretches of the source
 * with replacement texts. The string builders share one appending loop, while splicedPieces yields
 * the same sequence as views and checks the order and bounds that the others take for granted.
 */
#include "splice.h"

namespace tagsplice {

size_t splicedLength(size_t length, const std::vector<Splice>& splices) {
  for (const Splice& splice : splices) {
    // Ten bytes with [2, 5) replaced by "x" become 10 - 3 + 1 = 8.
    length = length - (splice.end - splice.begin) + splice.text.size();
  }
  return length;
}

void appendSpliced(std::string_view text, size_t from, size_t to,
                   const Splice* first, const Splice* last, std::string& out) {
  size_t at = from;
  for (const Splice* splice = first; splice != last; ++splice) {
    out.append(text.substr(at, splice->begin - at));
    out.append(splice->text);
    at = splice->end;
  }
  out.append(text.substr(at, to - at));
}

void appendSpliced(std::string_view text, const std::vector<Splice>& splices,
                   std::string& out) {
  appendSpliced(text, 0, text.size(), splices.data(),
                splices.data() + splices.size(), out);
}

std::string applySplices(std::string_view text,
                         const std::vector<Splice>& splices) {
  std::string out;
  out.reserve(splicedLength(text.size(), splices));
  appendSpliced(text, splices, out);
  return out;
}

void applySplicesInto(std::string_view text, const std::vector<Splice>& splices,
                      std::string& out) {
  // Clearing comes before any reading, so neither `text` nor a splice may view `out`.
  out.clear();
  out.reserve(splicedLength(text.size(), splices));
  appendSpliced(text, splices, out);
}

bool splicedPieces(std::string_view text, const std::vector<Splice>& splices,
                   std::vector<std::string_view>& pieces) {
  pieces.clear();
  pieces.reserve(2 * splices.size() + 1);
  size_t at = 0;
  for (const Splice& splice : splices) {
    // A splice may begin exactly where the last one ended, so adjacent replacements and repeated
    // insertions at one point pass.
    if (splice.begin < at || splice.end < splice.begin ||
        splice.end > text.size()) {
      return false;
    }
    pieces.push_back(text.substr(at, splice.begin - at));
    // This views the splice's own string, so `splices` must outlive `pieces` unchanged.
    pieces.push_back(splice.text);
    at = splice.end;
  }
  pieces.push_back(text.substr(at));
  return true;
}

}  // namespace tagsplice
