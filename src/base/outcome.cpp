/*
 * Turns the byte offsets in a failure into lines and columns by scanning the document from its
 * start, and narrows a failed reading to a ReadFault.
 */
#include "outcome.h"

#include <algorithm>

#include "utf8.h"

namespace tagsplice {

void locate(std::string_view document, bool unicode, Position& position) {
  if (!position.known()) return;
  // An offset past the end counts as the end here; position.offset itself stays as it was.
  const size_t end = std::min(position.offset, document.size());
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < end; ++i) {
    if (document[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  const std::string_view before = document.substr(lineStart, end - lineStart);
  position.line = line;
  position.column = 1 + (unicode ? countUtf8Characters(before) : before.size());
}

void locate(std::string_view document, bool unicode, Outcome& outcome) {
  locate(document, unicode, outcome.at);
  locate(document, unicode, outcome.from);
  locate(document, unicode, outcome.to);
  locate(document, unicode, outcome.hint);
}

ReadFault readFault(const Outcome& read) {
  ReadFault fault;
  fault.reason = read.reason;
  if (const WellFormedFacts* rule = read.get<WellFormedFacts>()) {
    fault.rule = *rule;
  }
  if (const UnterminatedFacts* part = read.get<UnterminatedFacts>()) {
    fault.part = *part;
  }
  return fault;
}

}  // namespace tagsplice
