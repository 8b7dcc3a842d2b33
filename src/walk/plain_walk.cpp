#include "plain_walk.h"

#include "tag_scan.h"
#include "tag_search.h"
#include "xml_chars.h"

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
    if (after < document.size() && isXmlBlank(document[after])) return at;
  }
  return npos;
}

size_t findSpacedOpenTag(std::string_view document, std::string_view name,
                         size_t from) {
  return findSpacedNeedle(document, "<" + std::string(name), from);
}

// The opening tag of a scoped piece, searched from `from` on.
size_t findScopedOpenTag(std::string_view document, const PathPiece& piece,
                         size_t from) {
  if (piece.kind == PathPiece::Kind::kSelector) {
    const std::string needle = "<" + piece.name;
    const AttributeTest selector(piece.name, piece.attribute, piece.value);
    for (size_t at = findSpacedNeedle(document, needle, from); at != npos;
         at = findSpacedNeedle(document, needle, at + 1)) {
      if (selector.holds(document, at)) return at;
    }
    return npos;
  }
  const size_t plain = findNeedle(document, "<" + piece.name + ">", from);
  const size_t spaced = findSpacedOpenTag(document, piece.name, from);
  return std::min(plain, spaced);
}

// Why `child` does not lie inside `parent` (its tags, or its one
// empty-element tag): placeAgainst's verdict, with where the two stand.
Outcome checkInside(std::string_view document, Found& child, Found& parent) {
  const TagRecord& c = child.record;
  const TagRecord& p = parent.record;
  const TagPlace place = placeAgainst(
      c, p, child.selfContained ? tagOf(document, child).end : npos);
  if (place == TagPlace::kInside) return Outcome::success();
  Outcome outcome = Outcome::element(Reason::kOk, c.name, p.name);
  if (place == TagPlace::kCloseBeforeContent) {
    outcome.reason = Reason::kCloseBeforeContent;
    outcome.at = offset(c.closePos);
    outcome.from = offset(c.openPos + c.openTag.size());
    return outcome;
  }
  if (place == TagPlace::kOpenOutside) {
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

// A failure at the opening tag of `record`.
Outcome failureAt(Reason reason, const TagRecord& record) {
  Outcome outcome = failure(reason, record.name);
  outcome.at = offset(record.openPos);
  return outcome;
}

// One walk of the path's pieces through the document, element by element.
class PlainWalk {
 public:
  PlainWalk(std::string_view document, const std::vector<PathPiece>& pieces)
      : document_(document), pieces_(pieces) {
    attribute_ = pieces.back().kind == PathPiece::Kind::kAttribute;
    elements_ = pieces.size() - (attribute_ ? 1 : 0);
    while (firstSelector_ < elements_ &&
           pieces[firstSelector_].kind != PathPiece::Kind::kSelector) {
      ++firstSelector_;
    }
    walk_.reserve(elements_);
  }

  // Finds every element of the path, each inside the one before.
  Outcome walk() {
    Outcome outcome = walkFirstOccurrences();
    for (size_t i = firstSelector_; i < elements_ && outcome.ok(); ++i) {
      outcome = walkScoped(pieces_[i]);
    }
    return outcome;
  }

  // The opening tag of each element, in path order.
  void opens(std::vector<size_t>& opens) const {
    opens.clear();
    for (const Found& found : walk_) opens.push_back(found.record.openPos);
  }

  // What the replacement takes the place of in the last element.
  Outcome span(std::string_view replacement, ContentSpan& span) {
    return attribute_ ? attributeSpan(replacement, span) : contentSpan(span);
  }

 private:
  // Up to the first selector: first occurrences in the whole document, all
  // found in one pass whatever the depth.
  Outcome walkFirstOccurrences() {
    if (firstSelector_ == 0) return Outcome::success();
    std::vector<std::string> names;
    names.reserve(firstSelector_);
    for (size_t i = 0; i < firstSelector_; ++i)
      names.push_back(pieces_[i].name);
    const std::vector<TagPositions> positions = findTags(document_, names);
    for (size_t i = 0; i < firstSelector_; ++i) {
      Outcome outcome = firstOccurrence(i, names[i], positions[i]);
      if (!outcome.ok()) return outcome;
    }
    return Outcome::success();
  }

  // The element of unscoped piece `i`, its tags the first in the document.
  Outcome firstOccurrence(size_t i, const std::string& name,
                          const TagPositions& at) {
    Found found;
    found.record = makeTagRecord(name);
    found.record.openPos = at.open;
    if (found.record.openPos == npos) {
      return failure(Reason::kOpenTagMissing, name);
    }
    const bool last = i + 1 == elements_;
    // The element whose attribute is edited may be an empty-element tag:
    // then it is that tag alone.
    if (attribute_ && last && !isPlainOpenTag(document_, found.record)) {
      found.selfContained = tagOf(document_, found).selfClosing;
    }
    found.record.closePos = at.close;
    if (!found.selfContained && found.record.closePos == npos) {
      // A final <name .../> with no </name> anywhere: say what it is.
      if (last && !attribute_ && !isPlainOpenTag(document_, found.record) &&
          tagOf(document_, found).selfClosing) {
        return failureAt(Reason::kEmptyElementTag, found.record);
      }
      return failure(Reason::kCloseTagMissing, name);
    }
    return take(std::move(found));
  }

  // From the first selector on: `piece` searched from the start of the
  // previous element's content, its closing tag the first after it.
  Outcome walkScoped(const PathPiece& piece) {
    size_t from = 0;
    if (!walk_.empty()) {
      Found& parent = walk_.back();
      if (parent.selfContained) {
        Outcome outcome = failure(Reason::kInsideEmptyElement, piece.name);
        outcome.get<ElementFacts>()->parent = parent.record.name;
        outcome.at = offset(parent.record.openPos);
        return outcome;
      }
      Outcome started = contentStart(document_, parent, from);
      if (!started.ok()) return started;
    }
    Found found;
    found.record = makeTagRecord(piece.name);
    found.record.openPos = findScopedOpenTag(document_, piece, from);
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
    const OpeningTag& tag = tagOf(document_, found);
    if (tag.end == npos) return failureAt(Reason::kTagNeverEnds, found.record);
    if (tag.selfClosing) {
      found.selfContained = true;
      found.record.closePos = tag.end;
    } else {
      found.record.closePos = document_.find(found.record.closeTag, tag.end);
      if (found.record.closePos == npos) {
        Outcome outcome = failure(Reason::kCloseTagMissing, piece.name);
        outcome.from = offset(tag.end);
        return outcome;
      }
    }
    return take(std::move(found));
  }

  // Adds `found` to the walk once it lies inside the element before it.
  Outcome take(Found found) {
    if (!walk_.empty()) {
      Outcome inside = checkInside(document_, found, walk_.back());
      if (!inside.ok()) return inside;
    }
    walk_.push_back(std::move(found));
    return Outcome::success();
  }

  // The value of the final "@attr" of the last element, between its quotes.
  Outcome attributeSpan(std::string_view replacement, ContentSpan& span) {
    const TagRecord& record = walk_.back().record;
    const std::string& name = pieces_.back().name;
    AttributeValue value;
    if (isPlainOpenTag(document_, record) ||
        !findAttribute(document_, record.openPos, name, value)) {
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

  // The content of the last element.
  Outcome contentSpan(ContentSpan& span) {
    Found& last = walk_.back();
    const TagRecord& record = last.record;
    if (last.selfContained) {
      return failureAt(Reason::kEmptyElementTag, record);
    }
    size_t begin;
    if (isPlainOpenTag(document_, record)) {
      begin = record.openPos + record.openTag.size();
    } else {
      // Found as "<name ": the content starts after the tag's own '>', so
      // the attributes are kept.
      const OpeningTag& tag = tagOf(document_, last);
      if (tag.end == npos || tag.selfClosing) {
        return failureAt(
            tag.end == npos ? Reason::kTagNeverEnds : Reason::kEmptyElementTag,
            record);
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

  std::string_view document_;
  const std::vector<PathPiece>& pieces_;
  bool attribute_ = false;    // the path ends in "@attr"
  size_t elements_ = 0;       // the pieces that name elements
  size_t firstSelector_ = 0;  // the first "name[@attr=value]" (elements_: none)
  std::vector<Found> walk_;
};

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
  PlainWalk walk(document, pieces);
  Outcome walked = walk.walk();
  if (!walked.ok()) return walked;
  if (opens != nullptr) walk.opens(*opens);
  return walk.span(replacement, span);
}

}  // namespace tagsplice
