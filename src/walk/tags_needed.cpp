/*
 * Goes through a path step by step and gathers, in the caller's list, one entry for an element
 * name the walk has to see, either wanted always or wanted under lists of attribute tests. It
 * gives up with false at the first part of the path that tags alone cannot settle, and leaves in
 * place what it had added by then.
 */
#include "tags_needed.h"

#include <string>
#include <utility>

namespace tagsplice {
namespace {

// A name the slices can compare as written.
bool plain(const std::string& name) {
  return name.find_first_of("*{:") == std::string::npos;
}

}  // namespace

bool tagsNeeded(const StrictPath& path, std::vector<KeptName>& keep) {
  // A walk by namespace reads every opening tag's declarations.
  if (!path.attribute.empty() && !plain(path.attribute)) return false;
  auto entry = [&keep](const std::string& name) -> KeptName& {
    for (KeptName& k : keep) {
      if (k.name == name) return k;
    }
    keep.push_back({name, false, {}});
    return keep.back();
  };
  for (const StrictStep& step : path.steps) {
    if (!plain(step.name)) return false;
    for (const Predicate& p : step.predicates) {
      if (p.kind == Predicate::Kind::kValue && p.attribute.empty()) {
        return false;
      }
      if (!p.attribute.empty() && p.attribute[0] == '{') return false;
      for (const std::string& child : p.children) {
        if (!plain(child)) return false;
        entry(child).always = true;
      }
    }
    std::vector<TagTest> tests;
    // The run ends at a position, since dropping elements by a later test would shift the count:
    // a[@x='1'][2][@y='3'] keeps just the test on x.
    for (const Predicate& p : step.predicates) {
      if (p.kind == Predicate::Kind::kPosition || !p.children.empty() ||
          !plain(p.attribute)) {
        break;
      }
      tests.push_back({p.attribute, p.value, p.kind == Predicate::Kind::kExists,
                       p.negated});
    }
    KeptName& k = entry(step.name);
    if (tests.empty()) {
      k.always = true;
    } else {
      k.when.push_back(std::move(tests));
    }
  }
  return true;
}

}  // namespace tagsplice
