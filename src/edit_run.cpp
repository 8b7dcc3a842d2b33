#include "edit_run.h"

#include "file_io.h"
#include "tag_search.h"

namespace tagsplice {
namespace {

// Returns the offset just past the '>' that ends the opening tag starting at
// `tagStart` (found in its "<name " form), skipping quoted attribute values.
// npos when the tag is an empty-element tag ("/>") or never ends.
size_t endOfAttributeTag(std::string_view document, size_t tagStart) {
  char quote = '\0';
  for (size_t i = tagStart + 1; i < document.size(); ++i) {
    const char c = document[i];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return document[i - 1] == '/' ? npos : i + 1;
    }
  }
  return npos;
}

}  // namespace

void splitQuoted(std::string_view delimiters, std::string_view source,
                 std::vector<std::string>& pieces) {
  bool inQuotes = false;
  size_t i = 0;
  const size_t n = source.size();
  while (i < n) {
    std::string piece;
    while (i < n &&
           (inQuotes || delimiters.find(source[i]) == std::string_view::npos)) {
      if (source[i] == '"') {
        inQuotes = !inQuotes;
      } else {
        piece += source[i];
      }
      ++i;
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    ++i;
  }
}

std::optional<ContentSpan> findContentSpan(std::string_view document,
                                           std::string_view xpath) {
  std::vector<std::string> names;
  splitQuoted("/", xpath, names);
  if (names.empty()) return std::nullopt;

  // All first occurrences in one pass, whatever the depth of the path.
  const std::vector<TagPositions> positions = findTags(document, names);
  std::vector<TagRecord> records;
  records.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    TagRecord record = makeTagRecord(names[i]);
    record.openPos = positions[i].open;
    if (record.openPos == npos) return std::nullopt;
    record.closePos = positions[i].close;
    if (record.closePos == npos) return std::nullopt;
    if (!records.empty() && !isInside(record, records.back())) {
      return std::nullopt;
    }
    records.push_back(std::move(record));
  }

  const TagRecord& last = records.back();
  ContentSpan span;
  if (document.compare(last.openPos, last.openTag.size(), last.openTag) == 0) {
    span.begin = last.openPos + last.openTag.size();
  } else {
    // Found as "<name ": the content starts after the tag's own '>', so the
    // attributes are kept.
    span.begin = endOfAttributeTag(document, last.openPos);
    if (span.begin == npos) return std::nullopt;
  }
  if (last.closePos < span.begin) return std::nullopt;
  span.end = last.closePos;
  return span;
}

bool runEdit(const Options& options) {
  InputFile file;
  if (!file.load(options.inputFile)) return false;
  const std::optional<ContentSpan> span =
      findContentSpan(file.text(), options.xpath);
  if (!span) return false;
  return file.replaceSpan(span->begin, options.replacementText, span->end);
}

}  // namespace tagsplice
