// What a walk of the path hands to the edits: where one selected element (or
// attribute) stands in the document.
#ifndef TAGSPLICE_WALK_TARGET_H_
#define TAGSPLICE_WALK_TARGET_H_

#include <cstddef>
#include <string_view>

namespace tagsplice {

// One selected element. Offsets are into the working text.
struct Target {
  size_t openBegin = 0;     // its opening tag's '<'
  size_t openEnd = 0;       // just past that tag's '>'
  size_t contentBegin = 0;  // the content (empty for an empty-element tag)
  size_t contentEnd = 0;
  size_t closeBegin = 0;  // its closing tag (openEnd twice when none)
  size_t closeEnd = 0;
  bool emptyElement = false;     // written as one tag <name .../>
  bool documentElement = false;  // the one element at the top
  std::string_view name;
  // The path ends in "@attr": whether this element has it, and where its
  // value stands (between the quotes; quote '\0' when unquoted).
  bool hasAttribute = false;
  size_t valueBegin = 0;
  size_t valueEnd = 0;
  char quote = '\0';
};

}  // namespace tagsplice

#endif  // TAGSPLICE_WALK_TARGET_H_
