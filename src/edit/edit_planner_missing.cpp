// What to do when the strict path selects nothing: a delete is done
// already, --create and --make make the missing attribute or elements, and
// anything else is a failure that says what is missing.
#include "edit_planner.h"
#include "edit_spans.h"
#include "markup_lexer.h"

namespace tagsplice {

Outcome EditPlanner::planMissing(const EditAsk& ask, const BoundPath& bound,
                                 const StrictResult& result) {
  const StrictPath& path = bound.path;
  const bool attribute = !path.attribute.empty();
  const bool elementFound = attribute && !result.targets.empty();
  if (ask.remove) return deleteMissing(ask, path, elementFound);
  if (!creates(ask) || settings_.get) {
    if (elementFound) {
      Outcome missing =
          Outcome::attribute(Reason::kAttributeMissing, path.attribute,
                             std::string(result.targets[0].name));
      missing.at = offsetAt(result.targets[0].openBegin);
      return missing;
    }
    Outcome miss = explainMiss(text_, ask.xpath, path);
    NoMatchFacts* facts = miss.get<NoMatchFacts>();
    if (facts != nullptr) facts->unknownValues = result.unknownValues;
    return miss;
  }
  Outcome creatable = checkCreatable(ask, path);
  if (!creatable.ok()) return creatable;
  if (elementFound) {
    if (result.targets.size() > 1 && !settings_.all) {
      return ambiguous(result.targets);
    }
    return addMissingAttributes(ask, bound, result.targets);
  }
  return makeMissingElements(ask, bound);
}

// What is not there is deleted already, but for a document element other
// than the one the path names.
Outcome EditPlanner::deleteMissing(const EditAsk& ask, const StrictPath& path,
                                   bool elementFound) {
  if (!elementFound && !path.steps[0].anyDepth) {
    StrictPath root;
    root.steps.push_back(path.steps[0]);
    StrictResult roots;
    Outcome walked = walkStrict(text_, root, roots);
    if (!walked.ok()) return walked;
    if (roots.targets.empty()) return explainMiss(text_, ask.xpath, path);
  }
  record(EditDone::Kind::kNothingToDelete, ask, !path.attribute.empty(),
         std::string_view::npos, std::string_view::npos);
  return Outcome::success();
}

// Fails when the new text, or a condition's value that becomes a text or
// an attribute of what is made, would not be well-formed there.
Outcome EditPlanner::checkCreatable(const EditAsk& ask,
                                    const StrictPath& path) const {
  const bool attribute = !path.attribute.empty();
  const std::string text = settings_.escape
                               ? escapeText(ask.text, attribute ? '"' : '\0')
                               : std::string(ask.text);
  Outcome safe =
      checkNewText(text, attribute, '\0',
                   attribute ? "@" + path.attribute : path.steps.back().text);
  if (!safe.ok()) return safe;
  // The values of conditions are written escaped, so only what no escape
  // can write breaks them.
  for (const StrictStep& step : path.steps) {
    for (const Predicate& p : step.predicates) {
      Outcome value = checkNewContent(escapeText(p.value, '"'));
      if (!value.ok()) {
        value.get<UnsafeTextFacts>()->place = TextPlace::kCondition;
        value.get<UnsafeTextFacts>()->placeName = p.text;
        return value;
      }
    }
  }
  return Outcome::success();
}

// The final @attr added to each element that lacks it, with the namespace
// declarations its prefix needs there.
Outcome EditPlanner::addMissingAttributes(const EditAsk& ask,
                                          const BoundPath& bound,
                                          const std::vector<Target>& targets) {
  const StrictPath& path = bound.path;
  for (const Target& target : targets) {
    StrictPath named = path;
    Bindings declare;
    qualifyNames(bound.written, target.openBegin, named.steps.size(), named,
                 declare);
    Splice splice;
    Outcome added = addAttributeSplice(text_, target, named.attribute,
                                       ask.text, settings_.escape, splice);
    if (!added.ok()) return added;
    if (!declare.empty()) {
      const size_t equals = splice.text.find('=');
      const char quote = splice.text[equals + 1];
      std::string declarations;
      for (const auto& binding : declare) {
        declarations += " xmlns:" + binding.first + "=" + quote +
                        escapeText(binding.second, quote) + quote;
      }
      splice.text.insert(0, declarations);
    }
    Outcome declared = checkPrefixesDeclared(path, splice);
    if (!declared.ok()) return declared;
    splice.attribute = path.attribute;
    recordMade(ask, true, splice);
    recordValues(ask, true, nullptr, true);
    splices.push_back(std::move(splice));
  }
  return Outcome::success();
}

// The deepest steps that select one element stay; what follows is made
// inside it.
Outcome EditPlanner::makeMissingElements(const EditAsk& ask,
                                         const BoundPath& bound) {
  const StrictPath& path = bound.path;
  // Whether the first k steps select something only falls as k grows: the
  // deepest k that does is found by halving.
  size_t found = 0, missing = path.steps.size();
  StrictResult parents;
  while (missing - found > 1) {
    const size_t k = found + (missing - found) / 2;
    StrictPath prefix;
    prefix.steps.assign(path.steps.begin(), path.steps.begin() + k);
    StrictResult result;
    Outcome walked = walkStrict(text_, prefix, result);
    if (!walked.ok()) return walked;
    if (result.targets.empty()) {
      missing = k;
    } else {
      found = k;
      parents = std::move(result);
    }
  }
  if (found >= 1) {
    const size_t k = found;
    if (parents.targets.size() > 1) return ambiguous(parents.targets);
    StrictPath named = path;
    Bindings declare;
    qualifyNames(bound.written, parents.targets[0].openBegin, k, named,
                 declare);
    Splice splice;
    Outcome made = createSplice(text_, named, k, parents.targets[0], ask.text,
                                settings_.escape, splice, declare);
    if (!made.ok()) return made;
    Outcome declared = checkPrefixesDeclared(path, splice);
    if (!declared.ok()) return declared;
    recordMade(ask, !path.attribute.empty(), splice);
    recordValues(ask, !path.attribute.empty(), nullptr, true);
    splices.push_back(std::move(splice));
    return Outcome::success();
  }
  if (!path.steps[0].anyDepth) return explainMiss(text_, ask.xpath, path);
  return Outcome::cannotCreate(CreateRefusal::kAnyDepth,
                               "//" + path.steps[0].text);
}

// For a path with names bound by --ns: `path` gets the prefixes the
// document binds inside the element at `tagStart`, and `declare` those it
// must declare for what is made there.
void EditPlanner::qualifyNames(const StrictPath& written, size_t tagStart,
                               size_t firstMade, StrictPath& path,
                               Bindings& declare) const {
  if (bindings_.empty()) return;
  qualifyForCreate(text_, tagStart, written, firstMade, path, declare);
}

}  // namespace tagsplice
