// Plain text search for the opening and closing tags of one element. Nothing
// here parses XML: comments, CDATA and attribute values are searched like any
// other text.
#ifndef TAGSPLICE_TAG_SEARCH_H_
#define TAGSPLICE_TAG_SEARCH_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "attributes.h"
#include "xml_chars.h"

namespace tagsplice {

inline constexpr size_t npos = std::string_view::npos;

// One element of the path and where its tags were found in the document.
struct TagRecord {
  std::string name;        // the path element as the splitter produced it
  size_t openPos = npos;   // offset of the opening tag, npos until found
  size_t closePos = npos;  // offset of the closing tag, npos until found
  std::string openTag;     // "<" + name + ">"
  std::string closeTag;    // "</" + name + ">"
};

// Returns a record for `name` with both positions npos and both tag texts
// built.
TagRecord makeTagRecord(std::string_view name);

// Returns the offset of the first "<name>" (closing false) or "</name>"
// (closing true) in `document`. An opening tag not found in that form is
// looked for once more as "<name " (a tag with attributes). npos if absent.
size_t findTag(std::string_view document, std::string_view name, bool closing);

// Scans the opening tag that starts at `tagStart` (where document holds '<')
// for its end: the quote-aware scan (attributes.h's findTagEnd) from the
// byte after the '<' on.
OpeningTag scanOpeningTag(std::string_view document, size_t tagStart);

// Looks for attribute `name` in the opening tag starting at `tagStart` by
// the plain walk's rules, which read any tag, well-formed or not: the
// element's name ends at a blank, '>', '/' or a quote, an attribute's name
// there too and at '=' and '<'; a value is quoted (either
// quote, up to the same one) or not (up to a blank, '>', '<', a quote or
// "/>"); what stands between attributes ('/', '=', stray quoted runs) is
// passed over; a '>' or '<' ends the search. Returns true with `value` set
// when the tag names it (an attribute given without '=' has an empty,
// unquoted value). A well-formed tag reads the same by XML's rules
// (findStrictAttribute), which the strict walk uses.
bool findAttribute(std::string_view document, size_t tagStart,
                   std::string_view name, AttributeValue& value);

// Whether the byte `c` ends an element's name by the plain rules
// (findAttribute): a blank, '>', '/' or a quote.
inline bool endsPlainElementName(char c) {
  return isXmlBlank(c) || c == '>' || c == '/' || isQuote(c);
}

// Whether opening tags of element `element` give attribute `name` the value
// `value` (as written): findAttribute's answer, for tag after tag. The
// usual tag, whose first attribute, one space after the name, is `name`, is
// told at once when the value is not that one.
class AttributeTest {
 public:
  AttributeTest(std::string_view element, std::string_view name,
                std::string_view value);

  // For the tag at `tagStart`, which opens with '<' and `element`.
  bool holds(std::string_view document, size_t tagStart) const {
    if (quick_) {
      // Where findAttribute reads the first attribute's name: when `name`,
      // '=' and a quote stand there, that attribute is the first of its
      // name, and a value other than `value` up to the same quote is a no.
      const size_t nameEnd = tagStart + 1 + element_.size();
      const size_t quote = nameEnd + 1 + name_.size() + 1;
      if (quote < document.size() && document[nameEnd] == ' ' &&
          document.compare(nameEnd + 1, name_.size(), name_) == 0 &&
          document[quote - 1] == '=' && isQuote(document[quote])) {
        const size_t end = quote + 1 + value_.size();
        if (end >= document.size() || document[end] != document[quote] ||
            document.compare(quote + 1, value_.size(), value_) != 0) {
          return false;
        }
      }
    }
    return read(document, tagStart);  // a yes, too, is findAttribute's
  }

 private:
  bool read(std::string_view document, size_t tagStart) const;

  std::string_view element_, name_, value_;
  bool quick_ = false;  // findAttribute reads `element` whole as the name
};

// Where a child element's tags stand against its parent's content: from the
// end of the parent's opening tag (its "<name>" form) to the start of its
// closing tag, either end included.
enum class TagPlace {
  kInside,              // the child's tags both lie inside
  kOpenOutside,         // its opening tag does not
  kCloseBeforeContent,  // its closing tag comes before its own content
  kCloseOutside,        // its closing tag does not lie inside
};

// Where `child`'s found tags stand against `parent`'s. `childTagEnd`: for a
// child that is one empty-element tag, where that tag ends (it must end
// inside; its closing position is not looked at); npos for a child with
// both tags. The positions looked at must have been found.
TagPlace placeAgainst(const TagRecord& child, const TagRecord& parent,
                      size_t childTagEnd = npos);

// Returns whether both found tags of `child` (or its one empty-element tag,
// ending at `childTagEnd`) lie inside `parent`'s content: from the end of the
// parent's opening tag to the start of its closing tag, either end included
// (placeAgainst gives kInside). Both records must have their positions found.
bool isInside(const TagRecord& child, const TagRecord& parent,
              size_t childTagEnd = npos);

}  // namespace tagsplice

#endif  // TAGSPLICE_TAG_SEARCH_H_
