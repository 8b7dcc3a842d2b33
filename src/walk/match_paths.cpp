#include "match_paths.h"

#include <map>

#include "markup_lexer.h"

namespace tagsplice {

namespace {

// An open element: its name and place among its same-name siblings, and
// how many children of each name it has had so far.
struct Level {
  std::string_view name;
  size_t place = 0;
  std::map<std::string_view, size_t> seen;
};

// The path of the innermost of `levels` (the first stands for the
// document), built only for a match.
std::string pathOf(const std::vector<Level>& levels) {
  std::string path;
  for (size_t k = 1; k < levels.size(); ++k) {
    path += '/';
    path += levels[k].name;
    if (k > 1) path += "[" + std::to_string(levels[k].place) + "]";
  }
  return path;
}

}  // namespace

std::vector<std::string> elementPaths(std::string_view document,
                                      const std::vector<size_t>& opens) {
  std::vector<std::string> paths;
  if (opens.empty()) return paths;
  std::vector<Level> levels(1);
  MarkupLexer lexer(document);
  MarkupToken token;
  size_t next = 0;
  while (next < opens.size() && lexer.next(token)) {
    if (token.kind == MarkupKind::kStartTag) {
      const size_t place = ++levels.back().seen[token.name];
      levels.push_back(Level{token.name, place, {}});
      if (token.begin == opens[next]) {
        paths.push_back(pathOf(levels));
        ++next;
      }
      if (token.selfClosing) levels.pop_back();
    } else if (token.kind == MarkupKind::kEndTag && levels.size() > 1) {
      levels.pop_back();
    }
  }
  paths.resize(opens.size());
  return paths;
}

}  // namespace tagsplice
