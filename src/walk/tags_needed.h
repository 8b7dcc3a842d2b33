// What a strict walk must be handed of a document: the tags of which
// elements, when it needs no more than tags.
#ifndef TAGSPLICE_WALK_TAGS_NEEDED_H_
#define TAGSPLICE_WALK_TAGS_NEEDED_H_

#include <vector>

#include "slice_reader.h"
#include "strict_path.h"

namespace tagsplice {

// Adds to `keep` the elements whose tags the walk of `path` must see, and
// returns true, when it needs no other token: no condition compares text,
// and every name in the path is plain (no "*", no prefix, no namespace).
// An element of a step's name matters only where the step's leading
// attribute conditions hold (one that fails them stands for no step); one a
// condition looks for below a step matters always. False when the walk
// needs every token (`keep` may then hold part of the path's names).
bool tagsNeeded(const StrictPath& path, std::vector<KeptName>& keep);

}  // namespace tagsplice

#endif  // TAGSPLICE_WALK_TAGS_NEEDED_H_
