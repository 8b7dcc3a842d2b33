// Fuzzes the path splitter. Input: delimiter bytes, a NUL, then the source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "edit_run.h"
#include "path_syntax.h"
#include "plain_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string_view delimiters = cut == std::string_view::npos
                                          ? std::string_view("/")
                                          : input.substr(0, cut);
  const std::string_view source =
      cut == std::string_view::npos ? input : input.substr(cut + 1);

  std::vector<std::string> pieces = {"sentinel"};
  tagsplice::splitQuoted(delimiters, source, pieces);
  if (pieces.empty() || pieces[0] != "sentinel") std::abort();

  // The pieces, joined, are the source without its quotes and without the
  // delimiters that stand outside quotes (outside quotes a delimiter wins,
  // even when it is itself a quote).
  std::string expected;
  bool quoted = false;
  for (char c : source) {
    if (!quoted && delimiters.find(c) != std::string_view::npos) continue;
    if (c == '"') {
      quoted = !quoted;
    } else {
      expected += c;
    }
  }
  std::string joined;
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].empty()) std::abort();
    if (pieces[i].find('"') != std::string::npos) std::abort();
    joined += pieces[i];
  }
  if (joined != expected) std::abort();
  return 0;
}
