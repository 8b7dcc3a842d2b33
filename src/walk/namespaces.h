// Names bound to namespaces by --ns PREFIX=URI: a path's PREFIX:name then
// names an element (or attribute) by its namespace and local name, however
// the document spells its prefix. Bound names are kept as "{URI}local".
#ifndef TAGSPLICE_NAMESPACES_H_
#define TAGSPLICE_NAMESPACES_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outcome.h"
#include "strict_path.h"

namespace tagsplice {

// Prefixes and the namespace URIs they stand for.
using Bindings = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kXmlNamespace =
    "http://www.w3.org/XML/1998/namespace";
// The namespace of the declarations themselves: no prefix may name it.
inline constexpr std::string_view kXmlnsNamespace =
    "http://www.w3.org/2000/xmlns/";

// Reads "PREFIX=URI" into `bindings`. Fails (kNamespaceBinding) for no '=',
// a prefix that is no XML name without ':', or an empty URI.
Outcome addBinding(std::string_view text, Bindings& bindings);

// Rewrites every prefixed name of `path` whose prefix `bindings` binds as
// "{URI}local". With bindings given, a prefix they do not bind fails
// (kPathSyntax); names without a prefix stay as written.
Outcome bindNamespaces(const Bindings& bindings, StrictPath& path);

// The namespace declarations of the opening tag at `tagStart`, in order:
// each prefix ("" for the default namespace) and URI as written.
std::vector<std::pair<std::string_view, std::string_view>> declarationsIn(
    std::string_view document, size_t tagStart);

// Whether `test` names by namespace ("{URI}local").
inline bool isBound(std::string_view test) {
  return !test.empty() && test[0] == '{';
}

// The namespace declarations in scope inside the element whose opening tag
// starts at `tagStart` (its own included), innermost last.
Bindings scopeAt(std::string_view document, size_t tagStart);

// Makes `path` fit for making its steps from `firstMade` on (and its final
// attribute) inside the element at `tagStart`: each bound name gets the
// prefix the document binds to its URI there (none for the default
// namespace of an element), or the path's own prefix (as `written`),
// declared in `declare`.
void qualifyForCreate(std::string_view document, size_t tagStart,
                      const StrictPath& written, size_t firstMade,
                      StrictPath& path, Bindings& declare);

}  // namespace tagsplice

#endif  // TAGSPLICE_NAMESPACES_H_
