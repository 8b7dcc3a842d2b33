#include "plain_walk.h"

#include "tag_scan.h"
#include "tag_search.h"

namespace tagsplice {
namespace {

// One element of the walk: its record, and what the scan of its opening tag
// found once it was needed.
struct Found {
  TagRecord record;
  OpeningTag tag;  // end npos until scanned
  bool tagScanned = false;
  bool selfContained = false;  // an empty-element tag standing alone
};

Outcome failure(Reason reason, std::string subject) {
  if (reason == Reason::kNoElements) return Outcome::failure(reason);
  if (reason == Reason::kAttributeNotLast ||
      reason == Reason::kAttributeMissing ||
      reason == Reason::kAttributeUnquoted ||
      reason == Reason::kQuoteInReplacement) {
    return Outcome::attribute(reason, std::move(subject));
  }
  return Outcome::element(reason, std::move(subject));
}

Position offset(size_t at) { return offsetAt(at); }

const OpeningTag& tagOf(std::string_view document, Found& found) {
  if (!found.tagScanned) {
    found.tag = scanOpeningTag(document, found.record.openPos);
    found.tagScanned = true;
  }
  return found.tag;
}

bool isPlainOpenTag(std::string_view document, const TagRecord& record) {
  return document.compare(record.openPos, record.openTag.size(),
                          record.openTag) == 0;
}

// The first `needle` ("<name") followed by a blank or line break, from
// `from` on.
size_t findSpacedNeedle(std::string_view document, std::string_view needle,
                        size_t from) {
  for (size_t at = findNeedle(document, needle, from); at != npos;
       at = findNeedle(document, needle, at + 1)) {
    const size_t after = at + needle.size();
    if (after < document.size() && isTagSpace(document[after])) return at;
  }
  return npos;
}

size_t findSpacedOpenTag(std::string_view document, std::string_view name,
                         size_t from) {
  return findSpacedNeedle(document, "<" + std::string(name), from);
}

// Whether the opening tag at `at` (`nameEnd` just past its name) gives
// attribute `attribute` the value `value`. A tag whose first attribute,
// after one blank, is the one asked for is read at once; any other goes
// through the full quote-aware scan.
bool selectorHolds(std::string_view document, size_t at, size_t nameEnd,
                   const PathPiece& piece) {
  const std::string_view attribute = piece.attribute;
  const size_t name = nameEnd + 1;
  const size_t quote = name + attribute.size() + 1;
  if (document[nameEnd] == ' ' && quote < document.size() &&
      document.compare(name, attribute.size(), attribute) == 0 &&
      document[quote - 1] == '=' &&
      (document[quote] == '"' || document[quote] == '\'')) {
    const size_t begin = quote + 1;
    const size_t end = begin + piece.value.size();
    return end < document.size() && document[end] == document[quote] &&
           document.compare(begin, piece.value.size(), piece.value) == 0;
  }
  AttributeValue value;
  return findAttribute(document, at, attribute, value) &&
         document.substr(value.begin, value.end - value.begin) == piece.value;
}

// The opening tag of a scoped piece, searched from `from` on.
size_t findScopedOpenTag(std::string_view document, const PathPiece& piece,
                         size_t from) {
  if (piece.kind == PathPiece::Kind::kSelector) {
    const std::string needle = "<" + piece.name;
    for (size_t at = findSpacedNeedle(document, needle, from); at != npos;
         at = findSpacedNeedle(document, needle, at + 1)) {
      if (selectorHolds(document, at, at + needle.size(), piece)) return at;
    }
    return npos;
  }
  const size_t plain = findNeedle(document, "<" + piece.name + ">", from);
  const size_t spaced = findSpacedOpenTag(document, piece.name, from);
  return std::min(plain, spaced);
}

// Checks that `child` lies inside the content of `parent` (the element's
// tags, or its one empty-element tag).
Outcome checkInside(std::string_view document, Found& child, Found& parent) {
  const TagRecord& c = child.record;
  const TagRecord& p = parent.record;
  bool openInside, closeInside = true, closeAfterOpen = true;
  if (child.selfContained) {
    const size_t end = tagOf(document, child).end;
    openInside = c.openPos >= p.openPos + p.openTag.size() && end <= p.closePos;
  } else {
    const size_t contentStart = c.openPos + c.openTag.size();
    openInside =
        c.openPos >= p.openPos + p.openTag.size() && contentStart <= p.closePos;
    closeAfterOpen = c.closePos >= contentStart;
    closeInside = c.closePos + c.closeTag.size() <= p.closePos;
  }
  if (openInside && closeAfterOpen && closeInside) return Outcome::success();
  Outcome outcome = Outcome::element(Reason::kOk, c.name, p.name);
  if (!openInside || !closeAfterOpen) {
    if (openInside) {
      outcome.reason = Reason::kCloseBeforeContent;
      outcome.at = offset(c.closePos);
      outcome.from = offset(c.openPos + c.openTag.size());
      return outcome;
    }
    outcome.reason = Reason::kOpenTagOutside;
    outcome.at = offset(c.openPos);
  } else {
    outcome.reason = Reason::kCloseTagOutside;
    outcome.at = offset(c.closePos);
  }
  const OpeningTag& parentTag = tagOf(document, parent);
  outcome.from = offset(isPlainOpenTag(document, p) || parentTag.end == npos
                            ? p.openPos + p.openTag.size()
                            : parentTag.end);
  outcome.to = offset(p.closePos);
  return outcome;
}

// Where the content of `found` starts, for a scoped search inside it.
Outcome contentStart(std::string_view document, Found& found, size_t& start) {
  if (isPlainOpenTag(document, found.record)) {
    start = found.record.openPos + found.record.openTag.size();
    return Outcome::success();
  }
  const OpeningTag& tag = tagOf(document, found);
  if (tag.end == npos) {
    Outcome outcome = failure(Reason::kTagNeverEnds, found.record.name);
    outcome.at = offset(found.record.openPos);
    return outcome;
  }
  start = tag.end;
  return Outcome::success();
}

}  // namespace

Outcome findEditSpan(std::string_view document, std::string_view xpath,
                     std::string_view replacement, ContentSpan& span,
                     std::vector<size_t>* opens) {
  const std::vector<PathPiece> pieces = parsePath(xpath);
  if (pieces.empty()) return failure(Reason::kNoElements, "");
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].kind == PathPiece::Kind::kAttribute &&
        (k + 1 != pieces.size() || k == 0)) {
      return failure(Reason::kAttributeNotLast, pieces[k].name);
    }
  }
  const bool attribute = pieces.back().kind == PathPiece::Kind::kAttribute;
  const size_t elements = pieces.size() - (attribute ? 1 : 0);
  size_t firstSelector = 0;
  while (firstSelector < elements &&
         pieces[firstSelector].kind != PathPiece::Kind::kSelector) {
    ++firstSelector;
  }

  std::vector<Found> walk;
  walk.reserve(elements);
  // Up to the first selector: first occurrences in the whole document, all
  // found in one pass whatever the depth.
  if (firstSelector > 0) {
    std::vector<std::string> names;
    names.reserve(firstSelector);
    for (size_t i = 0; i < firstSelector; ++i) names.push_back(pieces[i].name);
    const std::vector<TagPositions> positions = findTags(document, names);
    for (size_t i = 0; i < firstSelector; ++i) {
      Found found;
      found.record = makeTagRecord(names[i]);
      found.record.openPos = positions[i].open;
      if (found.record.openPos == npos) {
        return failure(Reason::kOpenTagMissing, names[i]);
      }
      // The element whose attribute is edited may be an empty-element tag:
      // then it is that tag alone.
      if (attribute && i + 1 == elements &&
          !isPlainOpenTag(document, found.record)) {
        found.selfContained = tagOf(document, found).selfClosing;
      }
      found.record.closePos = positions[i].close;
      if (!found.selfContained && found.record.closePos == npos) {
        // A final <name .../> with no </name> anywhere: say what it is.
        if (i + 1 == elements && !attribute &&
            !isPlainOpenTag(document, found.record) &&
            tagOf(document, found).selfClosing) {
          Outcome outcome = failure(Reason::kEmptyElementTag, names[i]);
          outcome.at = offset(found.record.openPos);
          return outcome;
        }
        return failure(Reason::kCloseTagMissing, names[i]);
      }
      if (!walk.empty()) {
        Outcome inside = checkInside(document, found, walk.back());
        if (!inside.ok()) return inside;
      }
      walk.push_back(std::move(found));
    }
  }
  // From the first selector on: each piece searched from the start of the
  // previous element's content, its closing tag the first after it.
  for (size_t i = firstSelector; i < elements; ++i) {
    const PathPiece& piece = pieces[i];
    size_t from = 0;
    if (!walk.empty()) {
      Found& parent = walk.back();
      if (parent.selfContained) {
        Outcome outcome = failure(Reason::kInsideEmptyElement, piece.name);
        outcome.get<ElementFacts>()->parent = parent.record.name;
        outcome.at = offset(parent.record.openPos);
        return outcome;
      }
      Outcome started = contentStart(document, parent, from);
      if (!started.ok()) return started;
    }
    Found found;
    found.record = makeTagRecord(piece.name);
    found.record.openPos = findScopedOpenTag(document, piece, from);
    if (found.record.openPos == npos) {
      Outcome outcome = failure(Reason::kOpenTagMissing, piece.name);
      if (piece.kind == PathPiece::Kind::kSelector) {
        ElementFacts& facts = *outcome.get<ElementFacts>();
        facts.selector = true;
        facts.attribute = piece.attribute;
        facts.value = piece.value;
      }
      outcome.from = offset(from);
      return outcome;
    }
    const OpeningTag& tag = tagOf(document, found);
    if (tag.end == npos) {
      Outcome outcome = failure(Reason::kTagNeverEnds, piece.name);
      outcome.at = offset(found.record.openPos);
      return outcome;
    }
    if (tag.selfClosing) {
      found.selfContained = true;
      found.record.closePos = tag.end;
    } else {
      found.record.closePos = document.find(found.record.closeTag, tag.end);
      if (found.record.closePos == npos) {
        Outcome outcome = failure(Reason::kCloseTagMissing, piece.name);
        outcome.from = offset(tag.end);
        return outcome;
      }
    }
    if (!walk.empty()) {
      Outcome inside = checkInside(document, found, walk.back());
      if (!inside.ok()) return inside;
    }
    walk.push_back(std::move(found));
  }

  if (opens != nullptr) {
    opens->clear();
    for (const Found& found : walk) opens->push_back(found.record.openPos);
  }
  Found& last = walk.back();
  const TagRecord& record = last.record;
  if (attribute) {
    const std::string& name = pieces.back().name;
    AttributeValue value;
    if (isPlainOpenTag(document, record) ||
        !findAttribute(document, record.openPos, name, value)) {
      Outcome outcome = failure(Reason::kAttributeMissing, name);
      outcome.get<AttributeFacts>()->element = record.name;
      outcome.at = offset(record.openPos);
      return outcome;
    }
    if (value.quote == '\0') {
      Outcome outcome = failure(Reason::kAttributeUnquoted, name);
      outcome.at = offset(value.begin);
      return outcome;
    }
    if (replacement.find(value.quote) != std::string_view::npos) {
      Outcome outcome = failure(Reason::kQuoteInReplacement, name);
      outcome.get<AttributeFacts>()->quote = value.quote;
      outcome.at = offset(value.begin);
      return outcome;
    }
    span = {value.begin, value.end};
    return Outcome::success();
  }

  size_t begin;
  if (last.selfContained) {
    Outcome outcome = failure(Reason::kEmptyElementTag, record.name);
    outcome.at = offset(record.openPos);
    return outcome;
  }
  if (isPlainOpenTag(document, record)) {
    begin = record.openPos + record.openTag.size();
  } else {
    // Found as "<name ": the content starts after the tag's own '>', so the
    // attributes are kept.
    const OpeningTag& tag = tagOf(document, last);
    if (tag.end == npos || tag.selfClosing) {
      Outcome outcome = failure(
          tag.end == npos ? Reason::kTagNeverEnds : Reason::kEmptyElementTag,
          record.name);
      outcome.at = offset(record.openPos);
      return outcome;
    }
    begin = tag.end;
  }
  if (record.closePos < begin) {
    Outcome outcome = failure(Reason::kCloseBeforeContent, record.name);
    outcome.at = offset(record.closePos);
    outcome.from = offset(begin);
    return outcome;
  }
  span = {begin, record.closePos};
  return Outcome::success();
}

std::optional<ContentSpan> findContentSpan(std::string_view document,
                                           std::string_view xpath) {
  ContentSpan span;
  if (!findEditSpan(document, xpath, {}, span).ok()) return std::nullopt;
  return span;
}

}  // namespace tagsplice
