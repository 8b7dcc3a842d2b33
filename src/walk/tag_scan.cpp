// The vectorised one-pass scanner: the first occurrences of the opening and
// closing tags of many names, found in a single pass over the document.
#include "tag_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "tag_search.h"

#if defined(__SSE2__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tagsplice {
namespace {

// First occurrences of the three needles of one name.
struct FirstTags {
  size_t plainOpen = npos;  // "<name>"
  size_t attrOpen = npos;   // "<name "
  size_t close = npos;      // "</name>"
};

// The names looked for, by their text and by their lengths, and the bytes
// that may follow a '<' (or "</") where one of them starts.
class NameSet {
 public:
  explicit NameSet(const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string_view name = names[i];
      if (index_.emplace(name, index_.size()).second) {
        if (std::find(lengths_.begin(), lengths_.end(), name.size()) ==
            lengths_.end()) {
          lengths_.push_back(name.size());
        }
        firstBytes_[static_cast<unsigned char>(name[0])] = true;
      }
      slots_.push_back(index_[name]);
    }
    std::sort(lengths_.begin(), lengths_.end());
    for (int c = 0; c < 256; ++c) {
      if (firstBytes_[c]) firstByteList_.push_back(static_cast<char>(c));
    }
  }

  size_t distinct() const { return index_.size(); }
  size_t slotOf(size_t nameIndex) const { return slots_[nameIndex]; }
  bool startsName(unsigned char c) const { return firstBytes_[c]; }
  const std::string& firstByteList() const { return firstByteList_; }

  // Records every needle that starts at `p` (where document[p] is '<').
  // Returns how many names became complete (plain opening and closing
  // found), so the caller can stop early.
  size_t visit(std::string_view document, size_t p,
               std::vector<FirstTags>& found) const {
    size_t completed = 0;
    const size_t left = document.size() - p - 1;
    const char* const after = document.data() + p + 1;
    for (size_t length : lengths_) {
      if (length + 1 > left) break;
      const char end = after[length];
      if (end != '>' && end != ' ') continue;
      const auto hit = index_.find(std::string_view(after, length));
      if (hit == index_.end()) continue;
      FirstTags& tags = found[hit->second];
      if (end == '>') {
        if (tags.plainOpen == npos) {
          tags.plainOpen = p;
          if (tags.close != npos) ++completed;
        }
      } else if (tags.attrOpen == npos) {
        tags.attrOpen = p;
      }
    }
    if (left > 0 && after[0] == '/') {
      for (size_t length : lengths_) {
        if (length + 2 > left) break;
        if (after[length + 1] != '>') continue;
        const auto hit = index_.find(std::string_view(after + 1, length));
        if (hit == index_.end()) continue;
        FirstTags& tags = found[hit->second];
        if (tags.close == npos) {
          tags.close = p;
          if (tags.plainOpen != npos) ++completed;
        }
      }
    }
    return completed;
  }

 private:
  std::unordered_map<std::string_view, size_t> index_;
  std::vector<size_t> slots_;    // per given name, its distinct index
  std::vector<size_t> lengths_;  // distinct name lengths, ascending
  bool firstBytes_[256] = {};
  std::string firstByteList_;
};

// One pass over a document: the names, what has been found so far, and how
// many distinct names still lack a plain opening or a closing tag.
struct Scan {
  std::string_view document;
  const NameSet& names;
  std::vector<FirstTags>& found;
  size_t remaining;

  // Visits each '<' whose offset is `base` plus a set bit of `mask`.
  // Returns true once every name is complete.
  bool visitMask(size_t base, uint32_t mask) {
    while (mask != 0) {
      const size_t at = base + static_cast<size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      remaining -= names.visit(document, at, found);
      if (remaining == 0) return true;
    }
    return false;
  }
};

// Vector filters: a position is a candidate when it holds '<' followed by a
// first byte of a name, or by '/' and a first byte. They handle up to
// kVectorFirstBytes different first bytes, advance `p` past what they
// examined, and return true once every name is complete.
constexpr size_t kVectorFirstBytes = 4;

#if defined(__SSE2__)
bool scanSse2(Scan& scan, size_t& p) {
  const char* const data = scan.document.data();
  const size_t size = scan.document.size();
  const std::string& firsts = scan.names.firstByteList();
  const __m128i open = _mm_set1_epi8('<');
  const __m128i slash = _mm_set1_epi8('/');
  __m128i first[kVectorFirstBytes];
  for (size_t k = 0; k < kVectorFirstBytes; ++k) {
    first[k] = _mm_set1_epi8(firsts[k < firsts.size() ? k : 0]);
  }
  auto anyFirst = [&](__m128i v) {
    __m128i m = _mm_cmpeq_epi8(v, first[0]);
    for (size_t k = 1; k < firsts.size(); ++k) {
      m = _mm_or_si128(m, _mm_cmpeq_epi8(v, first[k]));
    }
    return m;
  };
  for (; p + 18 <= size; p += 16) {
    const auto* at = reinterpret_cast<const __m128i*>(data + p);
    const __m128i v0 = _mm_loadu_si128(at);
    const __m128i v1 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 1));
    const __m128i v2 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 2));
    const __m128i hits = _mm_and_si128(
        _mm_cmpeq_epi8(v0, open),
        _mm_or_si128(anyFirst(v1),
                     _mm_and_si128(_mm_cmpeq_epi8(v1, slash), anyFirst(v2))));
    const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(hits));
    if (mask != 0 && scan.visitMask(p, mask)) return true;
  }
  return false;
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAGSPLICE_HAVE_AVX2 1
__attribute__((target("avx2"))) inline __m256i anyFirst256(__m256i v,
                                                           const __m256i* first,
                                                           size_t count) {
  __m256i m = _mm256_cmpeq_epi8(v, first[0]);
  for (size_t k = 1; k < count; ++k) {
    m = _mm256_or_si256(m, _mm256_cmpeq_epi8(v, first[k]));
  }
  return m;
}

__attribute__((target("avx2"))) bool scanAvx2(Scan& scan, size_t& p) {
  const char* const data = scan.document.data();
  const size_t size = scan.document.size();
  const std::string& firsts = scan.names.firstByteList();
  const __m256i open = _mm256_set1_epi8('<');
  const __m256i slash = _mm256_set1_epi8('/');
  __m256i first[kVectorFirstBytes];
  for (size_t k = 0; k < kVectorFirstBytes; ++k) {
    first[k] = _mm256_set1_epi8(firsts[k < firsts.size() ? k : 0]);
  }
  const size_t count = firsts.size();
  for (; p + 34 <= size; p += 32) {
    const __m256i v0 =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
    const __m256i v1 =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 1));
    const __m256i v2 =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 2));
    const __m256i hits = _mm256_and_si256(
        _mm256_cmpeq_epi8(v0, open),
        _mm256_or_si256(anyFirst256(v1, first, count),
                        _mm256_and_si256(_mm256_cmpeq_epi8(v1, slash),
                                         anyFirst256(v2, first, count))));
    const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(hits));
    if (mask != 0 && scan.visitMask(p, mask)) return true;
  }
  return false;
}

bool cpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Finds the first occurrence of every needle of `names` in one pass.
void scanDocument(std::string_view document, const NameSet& names,
                  std::vector<FirstTags>& found) {
  Scan scan{document, names, found, names.distinct()};
  size_t p = 0;
  if (names.firstByteList().size() <= kVectorFirstBytes) {
#if defined(TAGSPLICE_HAVE_AVX2)
    if (cpuHasAvx2() && scanAvx2(scan, p)) return;
#endif
#if defined(__SSE2__)
    if (scanSse2(scan, p)) return;
#endif
  }
  // What the vector filters left (all of it without them): every '<'.
  const char* const data = document.data();
  const size_t size = document.size();
  while (p < size) {
    const void* next = std::memchr(data + p, '<', size - p);
    if (next == nullptr) return;
    p = static_cast<size_t>(static_cast<const char*>(next) - data);
    const bool candidate =
        p + 1 < size &&
        (names.startsName(static_cast<unsigned char>(data[p + 1])) ||
         (data[p + 1] == '/' && p + 2 < size &&
          names.startsName(static_cast<unsigned char>(data[p + 2]))));
    if (candidate) {
      scan.remaining -= names.visit(document, p, found);
      if (scan.remaining == 0) return;
    }
    ++p;
  }
}

}  // namespace

size_t findNeedle(std::string_view document, std::string_view needle,
                  size_t from) {
  const char* const data = document.data();
  const size_t size = document.size();
  const size_t length = needle.size();
  if (length < 2) return document.find(needle, from);
  auto restMatches = [&](size_t at) {
    size_t k = 2;
    while (k < length && data[at + k] == needle[k]) ++k;
    return k == length;
  };
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i second = _mm_set1_epi8(needle[1]);
  for (; from + 17 <= size; from += 16) {
    const __m128i v0 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const __m128i v1 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + 1));
    auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi8(v0, first), _mm_cmpeq_epi8(v1, second))));
    while (mask != 0) {
      const size_t at = from + static_cast<size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      if (at + length > size) return npos;
      if (restMatches(at)) return at;
    }
  }
#endif
  while (from + length <= size) {
    const void* hit =
        std::memchr(data + from, needle[0], size - length + 1 - from);
    if (hit == nullptr) return npos;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - data);
    if (data[at + 1] == needle[1] && restMatches(at)) return at;
    from = at + 1;
  }
  return npos;
}

std::vector<TagPositions> findTags(std::string_view document,
                                   const std::vector<std::string>& names) {
  const bool anyEmpty =
      std::any_of(names.begin(), names.end(),
                  [](const std::string& name) { return name.empty(); });
  if (anyEmpty || names.empty()) {
    // The vector filters key on a name's first byte; an empty name has none.
    std::vector<TagPositions> positions(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      positions[i].open = findTag(document, names[i], false);
      positions[i].close = findTag(document, names[i], true);
    }
    return positions;
  }
  const NameSet set(names);
  std::vector<FirstTags> found(set.distinct());
  scanDocument(document, set, found);
  std::vector<TagPositions> positions(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const FirstTags& tags = found[set.slotOf(i)];
    positions[i].open = tags.plainOpen != npos ? tags.plainOpen : tags.attrOpen;
    positions[i].close = tags.close;
  }
  return positions;
}

}  // namespace tagsplice
