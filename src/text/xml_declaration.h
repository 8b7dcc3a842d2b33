// The XML declaration at the very start of a document, read in one place:
// the encoding detection takes the encoding it names, the strict reading
// whether it is well-formed.
#ifndef TAGSPLICE_TEXT_XML_DECLARATION_H_
#define TAGSPLICE_TEXT_XML_DECLARATION_H_

#include <cstddef>
#include <string_view>

namespace tagsplice {

// One pseudo-attribute of the declaration: name="value".
struct DeclarationPart {
  size_t at = std::string_view::npos;  // offset of its name; npos: not given
  std::string_view value;              // between its quotes
  bool given() const { return at != std::string_view::npos; }
};

struct XmlDeclaration {
  bool present = false;  // the text starts with "<?xml" and a blank or "?>"
  size_t end = std::string_view::npos;  // past its "?>"; npos: none in the text
  // The first pseudo-attribute of each name.
  DeclarationPart version;
  DeclarationPart encoding;
  DeclarationPart standalone;
  // As XML 1.0 writes one: version="1.x", then optionally encoding="Name"
  // (a letter, then letters, digits, '.', '_' and '-') and
  // standalone="yes|no", in that order, each once and after a blank, with
  // nothing else but blanks up to "?>" (quotes of either kind).
  bool wellFormed = false;
};

// Reads the declaration at the start of `text` (nothing is present unless
// it starts with "<?xml" and a blank or "?>"). Its pseudo-attributes are read
// up to the first "?>", or to the end of `text` when there is none: each a
// name, '=' and a quoted value, with blanks around the '='. What stands
// between them that is no such pseudo-attribute is passed over (the
// declaration is then not well-formed); a value whose quote never closes
// ends the reading.
XmlDeclaration readXmlDeclaration(std::string_view text);

}  // namespace tagsplice

#endif  // TAGSPLICE_TEXT_XML_DECLARATION_H_
