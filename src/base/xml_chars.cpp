/*
 * Tests whole strings byte by byte against the shared class table; the qualified-name test builds
 * on the plain-name one.
 */
#include "xml_chars.h"

namespace tagsplice {

bool isBlankText(std::string_view text) {
  for (char c : text) {
    if (!isXmlBlank(c)) return false;
  }
  return true;
}

bool isXmlName(std::string_view name) {
  if (name.empty() || !kXmlBytes.nameStart[byteOf(name[0])]) return false;
  for (char c : name) {
    if (!kXmlBytes.nameChar[byteOf(c)]) return false;
  }
  return true;
}

bool isQualifiedName(std::string_view name) {
  if (!isXmlName(name)) return false;
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return true;
  // "a:b" passes; ":a", "a:", "a:b:c" and "a:1" fail here although isXmlName accepts them.
  return colon > 0 && colon + 1 < name.size() &&
         name.find(':', colon + 1) == std::string_view::npos &&
         kXmlBytes.nameStart[byteOf(name[colon + 1])];
}

}  // namespace tagsplice
