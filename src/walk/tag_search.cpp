/*
 * Finds tags and attributes by comparing bytes, and judges from the offsets found whether one
 * element's tags lie within another's. Records start with both positions unset; they must be
 * filled in, for instance from the tag search, before two of them are compared for nesting.
 * Attribute lookup walks a tag from left to right, passing each name to a helper that reads its
 * value and says where to resume. Values are returned as offsets into the document, so that text
 * must stay unchanged while they are used.
 */
#include "tag_search.h"

#include "xml_chars.h"

namespace tagsplice {
namespace {

// The byte classes of the plain rules (findAttribute) besides the end of
// an element's name (tag_search.h): what ends an attribute's name, and a
// value written without quotes.
bool endsPlainName(char c) {
  return endsPlainElementName(c) || c == '=' || c == '<';
}

bool endsUnquotedValue(std::string_view document, size_t k) {
  const char c = document[k];
  // A '/' ends the value only right before '>', so a=x/y> gives x/y while a=x/> gives x.
  return isXmlBlank(c) || c == '>' || c == '<' || isQuote(c) ||
         (c == '/' && k + 1 < document.size() && document[k + 1] == '>');
}

size_t skipBlanks(std::string_view document, size_t i) {
  while (i < document.size() && isXmlBlank(document[i])) ++i;
  return i;
}

// Reads what follows an attribute name that ends at `nameEnd` by the plain
// rules: blanks, '=', blanks and a value quoted or not; or nothing (no '=':
// an empty, unquoted value). Sets `value` and `next` (where the reading goes
// on); false when a quote never closes.
bool plainValueAfter(std::string_view document, size_t nameEnd,
                     AttributeValue& value, size_t& next) {
  size_t j = skipBlanks(document, nameEnd);
  if (j >= document.size() || document[j] != '=') {
    // Resuming at the name's end, not after the blanks, still moves forward, since the caller
    // passes a name of at least one byte.
    value = {nameEnd, nameEnd, '\0'};
    next = nameEnd;
    return true;
  }
  j = skipBlanks(document, j + 1);
  if (j < document.size() && isQuote(document[j])) {
    const size_t close = document.find(document[j], j + 1);
    if (close == npos) return false;
    value = {j + 1, close, document[j]};
    next = close + 1;
    return true;
  }
  size_t k = j;
  while (k < document.size() && !endsUnquotedValue(document, k)) ++k;
  value = {j, k, '\0'};
  next = k;
  return true;
}

}  // namespace

TagRecord makeTagRecord(std::string_view name) {
  TagRecord record;
  record.name = std::string(name);
  record.openTag = "<" + record.name + ">";
  record.closeTag = "</" + record.name + ">";
  return record;
}

size_t findTag(std::string_view document, std::string_view name, bool closing) {
  std::string needle;
  needle.reserve(name.size() + 3);
  needle += closing ? "</" : "<";
  needle += name;
  needle += '>';
  // The plain form wins wherever it stands: for name a in <a x="1"/><a> the result is 10, not 0.
  const size_t plain = document.find(needle);
  if (plain != npos || closing) return plain;
  needle.back() = ' ';
  return document.find(needle);
}

OpeningTag scanOpeningTag(std::string_view document, size_t tagStart) {
  return findTagEnd(document, tagStart + 1);
}

bool findAttribute(std::string_view document, size_t tagStart,
                   std::string_view name, AttributeValue& value) {
  const size_t size = document.size();
  size_t i = tagStart + 1;
  while (i < size && !endsPlainElementName(document[i])) ++i;
  while (i < size) {
    const char c = document[i];
    if (c == '>' || c == '<') return false;
    if (isXmlBlank(c) || c == '/' || c == '=') {
      ++i;
      continue;
    }
    // Skipping to the matching quote keeps a '>' inside the run from ending the search.
    if (isQuote(c)) {  // a stray quoted run: skipped whole
      const size_t close = document.find(c, i + 1);
      if (close == npos) return false;
      i = close + 1;
      continue;
    }
    const size_t nameStart = i;
    while (i < size && !endsPlainName(document[i])) ++i;
    const std::string_view found = document.substr(nameStart, i - nameStart);
    AttributeValue here;
    if (!plainValueAfter(document, i, here, i)) return false;
    // The first attribute of that name wins; later duplicates are never reached.
    if (found == name) {
      value = here;
      return true;
    }
  }
  return false;
}

// Only views are stored, so the three texts must outlive this object.
AttributeTest::AttributeTest(std::string_view element, std::string_view name,
                             std::string_view value)
    : element_(element), name_(name), value_(value) {
  // An element text such as "a b" would be cut at the blank by findAttribute, which then reads b
  // as an attribute; the shortcut's offsets would not match that, so it is turned off.
  quick_ = true;
  for (char c : element) quick_ = quick_ && !endsPlainElementName(c);
}

bool AttributeTest::read(std::string_view document, size_t tagStart) const {
  AttributeValue found;
  // Bytes are compared as written, with no entity decoding. A missing attribute fails even when
  // the wanted value is empty.
  return findAttribute(document, tagStart, name_, found) &&
         document.substr(found.begin, found.end - found.begin) == value_;
}

TagPlace placeAgainst(const TagRecord& child, const TagRecord& parent,
                      size_t childTagEnd) {
  const size_t parentContentStart = parent.openPos + parent.openTag.size();
  if (childTagEnd != npos) {
    return child.openPos >= parentContentStart && childTagEnd <= parent.closePos
               ? TagPlace::kInside
               : TagPlace::kOpenOutside;
  }
  const size_t childContentStart = child.openPos + child.openTag.size();
  if (child.openPos < parentContentStart ||
      childContentStart > parent.closePos) {
    return TagPlace::kOpenOutside;
  }
  // Tested before the outer bound, so a closing tag that precedes the child's content gets this
  // answer even if it also precedes the parent.
  if (child.closePos < childContentStart) return TagPlace::kCloseBeforeContent;
  // With the parent closing at 20, a child's </b> at 16 ends at 20 and is inside; at 17 it is
  // outside.
  if (child.closePos + child.closeTag.size() > parent.closePos) {
    return TagPlace::kCloseOutside;
  }
  return TagPlace::kInside;
}

bool isInside(const TagRecord& child, const TagRecord& parent,
              size_t childTagEnd) {
  return placeAgainst(child, parent, childTagEnd) == TagPlace::kInside;
}

}  // namespace tagsplice
