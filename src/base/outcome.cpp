#include "outcome.h"

#include <algorithm>
#include <cstdio>

namespace tagsplice {

void locate(std::string_view document, bool unicode, Position& position) {
  if (!position.known()) return;
  const size_t end = std::min(position.offset, document.size());
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < end; ++i) {
    if (document[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  size_t column = 1;
  for (size_t i = lineStart; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(document[i]);
    if (!unicode || (c & 0xC0) != 0x80) ++column;
  }
  position.line = line;
  position.column = column;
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
