// Fuzzes the document edit. Input: the path, a NUL, the replacement text, a
// NUL, then the document. Checks the span against a plain model of the walk
// and the file written by a real run against the span.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit_run.h"

namespace {

using tagsplice::ContentSpan;

// The walk as the tool documents it, written as plainly as possible.
std::optional<ContentSpan> modelSpan(const std::string& document,
                                     const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  size_t parentOpenEnd = 0, parentClose = 0;
  size_t open = 0, close = 0;
  std::string name;
  for (size_t k = 0; k < names.size(); ++k) {
    name = names[k];
    open = document.find("<" + name + ">");
    if (open == std::string::npos) open = document.find("<" + name + " ");
    close = document.find("</" + name + ">");
    if (open == std::string::npos || close == std::string::npos) {
      return std::nullopt;
    }
    const size_t openEnd = open + name.size() + 2;
    if (k > 0 &&
        !(open >= parentOpenEnd && openEnd <= parentClose && close >= openEnd &&
          close + name.size() + 3 <= parentClose)) {
      return std::nullopt;
    }
    parentOpenEnd = openEnd;
    parentClose = close;
  }
  size_t begin;
  if (document.compare(open, name.size() + 2, "<" + name + ">") == 0) {
    begin = open + name.size() + 2;
  } else {
    char quote = 0;
    begin = std::string::npos;
    for (size_t i = open + 1; i < document.size(); ++i) {
      const char c = document[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        if (document[i - 1] != '/') begin = i + 1;
        break;
      }
    }
    if (begin == std::string::npos) return std::nullopt;
  }
  if (close < begin) return std::nullopt;
  return ContentSpan{begin, close};
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\0');
  if (first == std::string::npos) return 0;
  const size_t second = input.find('\0', first + 1);
  if (second == std::string::npos) return 0;
  tagsplice::Options options;
  options.xpath = input.substr(0, first);
  options.replacementText = input.substr(first + 1, second - first - 1);
  const std::string document = input.substr(second + 1);

  std::vector<std::string> names;
  tagsplice::splitQuoted("/", options.xpath, names);
  const std::optional<ContentSpan> span =
      tagsplice::findContentSpan(document, options.xpath);
  const std::optional<ContentSpan> model = modelSpan(document, names);
  if (span.has_value() != model.has_value()) std::abort();
  if (span) {
    if (span->begin != model->begin || span->end != model->end) std::abort();
    if (span->begin > span->end || span->end > document.size()) std::abort();
    if (span->begin == 0 || document[span->begin - 1] != '>') std::abort();
    const std::string closeTag = "</" + names.back() + ">";
    if (document.compare(span->end, closeTag.size(), closeTag) != 0) {
      std::abort();
    }
  }

  // A real run on a real file: the head and the tail around the span stay,
  // and a failed run leaves the file alone.
  static const std::string file = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/tagsplice-fuzz-" +
           std::to_string(::getpid()) + ".xml";
  }();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(document.data(), static_cast<std::streamsize>(document.size()));
  }
  options.inputFile = file;
  const bool edited = tagsplice::runEdit(options);
  if (edited != span.has_value()) std::abort();
  const std::string after = readFile(file);
  const std::string expected = span ? document.substr(0, span->begin) +
                                          options.replacementText +
                                          document.substr(span->end)
                                    : document;
  if (after != expected) std::abort();
  ::unlink(file.c_str());
  return 0;
}
