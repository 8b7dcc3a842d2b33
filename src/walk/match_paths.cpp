#include "match_paths.h"

#include <map>

#include "markup_lexer.h"

namespace tagsplice {

std::vector<std::string> elementPaths(std::string_view document,
                                      const std::vector<size_t>& opens) {
  std::vector<std::string> paths;
  if (opens.empty()) return paths;
  struct Level {
    std::string path;  // of the element whose children these are
    std::map<std::string_view, size_t> seen;
  };
  std::vector<Level> levels(1);
  MarkupLexer lexer(document);
  MarkupToken token;
  size_t next = 0;
  while (next < opens.size() && lexer.next(token)) {
    if (token.kind == MarkupKind::kStartTag) {
      Level& level = levels.back();
      const size_t place = ++level.seen[token.name];
      std::string path = level.path + "/" + std::string(token.name);
      if (levels.size() > 1) path += "[" + std::to_string(place) + "]";
      if (token.begin == opens[next]) {
        paths.push_back(path);
        ++next;
      }
      if (!token.selfClosing) levels.push_back(Level{std::move(path), {}});
    } else if (token.kind == MarkupKind::kEndTag && levels.size() > 1) {
      levels.pop_back();
    }
  }
  paths.resize(opens.size());
  return paths;
}

}  // namespace tagsplice
