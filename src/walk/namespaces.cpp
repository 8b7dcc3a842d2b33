/*
 * Turns prefixed names into "{URI}local" form and back, so that a path can match by namespace
 * whatever prefixes a document uses. Command-line bindings are checked and collected first, then
 * applied to a parsed path in place. To make new elements, the way back reads the declarations in
 * scope at a tag and picks a prefix for each bound name. That step also needs a copy of the path
 * from before the rewriting, with the same steps and predicates, because the rewritten names no
 * longer hold their prefixes.
 */
#include "namespaces.h"

#include "attributes.h"
#include "markup_lexer.h"

namespace tagsplice {
namespace {

Outcome bindingError(BindingProblem problem, std::string_view prefix,
                     std::string_view name = std::string_view()) {
  BindingFacts facts{problem, std::string(prefix), std::string(name)};
  return Outcome::failure(Reason::kNamespaceBinding, std::move(facts));
}

// Rewrites `name` when its prefix is bound; fails for an unbound prefix,
// with `column` (1-based, where the name stands in the path).
Outcome bindName(const Bindings& bindings, std::string& name, size_t column) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos || name == "*") return Outcome::success();
  const std::string prefix = name.substr(0, colon);
  // The first match wins, so of two bindings for one prefix the earlier one counts.
  for (const auto& binding : bindings) {
    if (binding.first == prefix) {
      name = "{" + binding.second + "}" + name.substr(colon + 1);
      return Outcome::success();
    }
  }
  // "xml" needs no binding, but it is tried only after the list, so a binding given for it takes
  // precedence.
  if (prefix == "xml") {
    name = "{" + std::string(kXmlNamespace) + "}" + name.substr(colon + 1);
    return Outcome::success();
  }
  Outcome unbound = bindingError(BindingProblem::kUnboundPrefix, prefix, name);
  unbound.get<BindingFacts>()->column = column;
  return unbound;
}

// The 1-based column of `name` (a condition's child or attribute) in the
// path, within `step`, searched from `from` in the step as written.
size_t columnIn(const StrictStep& step, const std::string& name, size_t from) {
  // For "/a:b[c:d='1']" the step's text is 12 long and ends at 13, so it begins at offset 1; "c:d"
  // is found at 4 within it, which gives column 6. A name that is not found gets the column of the
  // step itself.
  const size_t begin = step.end - step.text.size();
  const size_t found = step.text.find(name, from);
  return begin + (found == std::string::npos ? 0 : found) + 1;
}

// Adds the declarations of the opening tag at `tagStart` to `scope`.
void declarationsOf(std::string_view document, size_t tagStart,
                    Bindings& scope) {
  for (const auto& declared : declarationsIn(document, tagStart)) {
    scope.emplace_back(std::string(declared.first),
                       std::string(declared.second));
  }
}

// The prefix in scope for `uri` ("" for the default namespace, which only
// an element takes); false when none is.
bool prefixFor(const Bindings& scope, std::string_view uri, bool attribute,
               std::string& prefix) {
  // Runs backwards because the innermost declarations stand last. An empty prefix is passed over
  // for attributes, since an attribute without a prefix is in no namespace.
  for (size_t k = scope.size(); k-- > 0;) {
    const auto& binding = scope[k];
    if (binding.second != uri || (attribute && binding.first.empty())) {
      continue;
    }
    // Not bound again to another namespace further in.
    bool shadowed = false;
    for (size_t j = k + 1; j < scope.size(); ++j) {
      shadowed = shadowed || scope[j].first == binding.first;
    }
    // An outer declaration may still name the same URI by a prefix that is visible, so the search
    // goes on.
    if (shadowed) continue;
    prefix = binding.first;
    return true;
  }
  return false;
}

}  // namespace

// The returned views point into `document`, which must outlive them.
std::vector<std::pair<std::string_view, std::string_view>> declarationsIn(
    std::string_view document, size_t tagStart) {
  std::vector<std::pair<std::string_view, std::string_view>> declared;
  forEachAttribute(document, tagStart, [&](const TagAttribute& attribute) {
    const std::string_view name = document.substr(
        attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
    const std::string_view value = document.substr(
        attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
    if (name == "xmlns") {
      declared.emplace_back(std::string_view(), value);
    } else if (name.substr(0, 6) == "xmlns:") {
      declared.emplace_back(name.substr(6), value);
    }
    return true;
  });
  return declared;
}

Outcome addBinding(std::string_view text, Bindings& bindings) {
  // Splits at the first '=', so "p=u?a=b" gives the prefix "p" and the URI "u?a=b".
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    return bindingError(BindingProblem::kNotPrefixUri, "", text);
  }
  const std::string_view prefix = text.substr(0, equals);
  const std::string_view uri = text.substr(equals + 1);
  // A ':' is refused because bindName cuts names at their first ':' and could never match such a
  // prefix.
  if (!isXmlName(prefix) || prefix.find(':') != std::string_view::npos) {
    return bindingError(BindingProblem::kNotAPrefix, prefix, text);
  }
  if (uri.empty()) return bindingError(BindingProblem::kNoUri, prefix, text);
  bindings.emplace_back(std::string(prefix), std::string(uri));
  return Outcome::success();
}

// Without bindings the path stays untouched, and its prefixes are not checked. On failure the
// names before the failing one are already rewritten.
Outcome bindNamespaces(const Bindings& bindings, StrictPath& path) {
  if (bindings.empty()) return Outcome::success();
  Outcome outcome;
  for (StrictStep& step : path.steps) {
    const size_t column = step.end - step.text.size() + 1;
    // Taken before bindName changes the name: columnIn searches the step as written and must start
    // past the step's own name there.
    const size_t written = step.name.size();
    if (!(outcome = bindName(bindings, step.name, column)).ok()) return outcome;
    for (Predicate& p : step.predicates) {
      for (std::string& child : p.children) {
        outcome = bindName(bindings, child, columnIn(step, child, written));
        if (!outcome.ok()) return outcome;
      }
      outcome =
          bindName(bindings, p.attribute, columnIn(step, p.attribute, written));
      if (!outcome.ok()) return outcome;
    }
  }
  // The final "@attr" stands after the last step's "/@".
  const size_t end = path.steps.empty() ? 0 : path.steps.back().end;
  // In "/a/@b:c" the last step ends at 2, so the attribute's name stands at column 5. An empty
  // attribute has no ':' and passes.
  return bindName(bindings, path.attribute, end + 3);
}

Bindings scopeAt(std::string_view document, size_t tagStart) {
  Bindings scope;
  std::vector<size_t> marks;
  // Cut just after the tag's '<', so the lexer reads nothing beyond the place asked about.
  MarkupLexer lexer(document.substr(0, tagStart + 1));
  MarkupToken token;
  // The elements open at `tagStart`, then that element itself.
  while (lexer.next(token) && token.begin < tagStart) {
    if (token.kind == MarkupKind::kStartTag && !token.selfClosing) {
      // Each open element keeps the size `scope` had before its own declarations; its end tag cuts
      // back to that size. Self-closing tags are skipped, as nothing later lies inside them.
      marks.push_back(scope.size());
      declarationsOf(document, token.begin, scope);
    } else if (token.kind == MarkupKind::kEndTag && !marks.empty()) {
      scope.resize(marks.back());
      marks.pop_back();
    }
  }
  declarationsOf(document, tagStart, scope);
  return scope;
}

void qualifyForCreate(std::string_view document, size_t tagStart,
                      const StrictPath& written, size_t firstMade,
                      StrictPath& path, Bindings& declare) {
  const Bindings scope = scopeAt(document, tagStart);
  auto qualify = [&](const std::string& original, std::string& name,
                     bool attribute) {
    if (!isBound(name)) return;
    const size_t close = name.find('}');
    const std::string uri = name.substr(1, close - 1);
    const std::string local = name.substr(close + 1);
    if (local == "*") return;  // never made
    std::string prefix = uri == kXmlNamespace ? "xml" : "";
    // The document's scope is asked first, then what earlier names added to `declare`, so one URI
    // is declared once. A true result with an empty prefix means the default namespace, and the
    // name is then written without a prefix.
    if (prefix.empty() && !prefixFor(scope, uri, attribute, prefix) &&
        !prefixFor(declare, uri, attribute, prefix)) {
      // With "p:a" written and "{u}a" bound, this declares "p" for "u" and the name becomes "p:a"
      // again.
      prefix = original.substr(0, original.find(':'));
      declare.emplace_back(prefix, uri);
    }
    name = prefix.empty() ? local : prefix + ":" + local;
  };
  // Steps before `firstMade` keep their "{URI}local" names.
  for (size_t k = firstMade; k < path.steps.size(); ++k) {
    StrictStep& step = path.steps[k];
    qualify(written.steps[k].name, step.name, false);
    for (size_t q = 0; q < step.predicates.size(); ++q) {
      Predicate& p = step.predicates[q];
      const Predicate& w = written.steps[k].predicates[q];
      for (size_t c = 0; c < p.children.size(); ++c) {
        qualify(w.children[c], p.children[c], false);
      }
      qualify(w.attribute, p.attribute, true);
    }
  }
  qualify(written.attribute, path.attribute, true);
}

}  // namespace tagsplice
