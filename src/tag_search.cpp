#include "tag_search.h"

#include <cstring>

namespace tagsplice {
namespace {

// Returns the offset of the first `needle` in `haystack`, or npos. glibc's
// memmem is several times faster than a first-byte scan on markup, where the
// '<' that every needle starts with is everywhere.
size_t findFirst(std::string_view haystack, std::string_view needle) {
#if defined(__GLIBC__)
  if (needle.empty()) return 0;
  const void* hit = memmem(haystack.data(), haystack.size(), needle.data(),
                           needle.size());
  return hit == nullptr
             ? npos
             : static_cast<size_t>(static_cast<const char*>(hit) -
                                   haystack.data());
#else
  return haystack.find(needle);
#endif
}

}  // namespace

TagRecord makeTagRecord(std::string_view name) {
  TagRecord record;
  record.name = std::string(name);
  record.openTag = "<" + record.name + ">";
  record.closeTag = "</" + record.name + ">";
  return record;
}

size_t findTag(std::string_view document, std::string_view name,
               bool closing) {
  std::string needle;
  needle.reserve(name.size() + 3);
  needle += closing ? "</" : "<";
  needle += name;
  needle += '>';
  const size_t plain = findFirst(document, needle);
  if (plain != npos || closing) return plain;
  needle.back() = ' ';
  return findFirst(document, needle);
}

bool isInside(const TagRecord& child, const TagRecord& parent) {
  const size_t parentContentStart = parent.openPos + parent.openTag.size();
  const size_t childContentStart = child.openPos + child.openTag.size();
  return child.openPos >= parentContentStart &&
         childContentStart <= parent.closePos &&
         child.closePos >= childContentStart &&
         child.closePos + child.closeTag.size() <= parent.closePos;
}

}  // namespace tagsplice
