// One forward pass over a document as XML markup, byte for byte: it tells
// elements' tags from text, comments, CDATA sections, processing
// instructions and the DOCTYPE, and never rewrites or copies a byte. It
// checks, as it goes, what XML 1.0 asks of a well-formed document.
#ifndef TAGSPLICE_MARKUP_LEXER_H_
#define TAGSPLICE_MARKUP_LEXER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "attributes.h"
#include "outcome.h"
#include "xml_chars.h"

namespace tagsplice {

enum class MarkupKind {
  kText,      // character data between markup (never empty)
  kStartTag,  // <name ...> or <name .../>
  kEndTag,    // </name >
  kCData,     // <![CDATA[...]]>
  kComment,   // <!-- ... -->
  kPi,        // <? ... ?>, the XML declaration included
  kDoctype,   // <!DOCTYPE ...>, with its internal subset
};

struct MarkupToken {
  MarkupKind kind = MarkupKind::kText;
  size_t begin = 0;          // first byte ('<' for markup)
  size_t end = 0;            // just past the last byte
  std::string_view name;     // tags: the element name as written
  bool selfClosing = false;  // start tag ending in "/>"
};

// How much of XML's rules a lexer checks.
enum class LexRules {
  kLenient,   // only what it takes to tell markup from text
  kContent,   // well-formed tokens: names, attributes, references,
              // comments, characters (an element's content or a new text)
  kDocument,  // kContent, and one document element with nothing but
              // comments, PIs, blanks and one DOCTYPE around it
};

// Reads `text` token by token from `from` on.
class MarkupLexer {
 public:
  explicit MarkupLexer(std::string_view text, size_t from = 0,
                       LexRules rules = LexRules::kLenient)
      : text_(text), at_(from), rules_(rules) {}

  // Sets `token` to the next token and returns true; returns false at the
  // end of the text or at malformed markup (then error() says what and
  // where, and every later call returns false).
  bool next(MarkupToken& token);

  // kOk at the end of the text; otherwise why the last next() failed.
  const Outcome& error() const { return error_; }

  // Whether the DOCTYPE declares general entities of its own (their
  // references are then not decoded by appendDecoded).
  bool declaresEntities() const { return !entities_.empty(); }

 private:
  // Reads slices of the document element on worker threads from lexers
  // set where a slice starts, and goes on with one where they stop.
  friend class SlicedReader;

  bool fail(size_t at, Outcome error);
  bool unterminated(size_t at, UnendedMarkup part, std::string_view name = {});
  bool malformed(size_t at, WellFormedRule rule, std::string_view name = {},
                 int byte = 0);
  bool startTag(MarkupToken& token);
  bool checkedStartTag(MarkupToken& token);
  bool startTagName(MarkupToken& token, size_t& i, bool& colons);
  bool startTagAttributes(MarkupToken& token, size_t i, bool& colons);
  size_t checkedValue(size_t v, char quote, const TagAttribute& attribute);
  bool attributeFailed(AttributeStep step, TagAttribute attribute,
                       const MarkupToken& token);
  bool firstAttributeNamed(std::string_view name, size_t at);
  bool noAttributeTwice();
  bool declareNamespace(const TagAttribute& attribute, std::string_view name);
  bool prefixesDeclared(const MarkupToken& token);
  bool noExpandedNameTwice();
  std::string namespaceOf(std::string_view prefix) const;
  bool enterElement(const MarkupToken& token, bool colons);
  bool endTag(MarkupToken& token);
  bool otherMarkup(MarkupToken& token);
  bool until(MarkupToken& token, MarkupKind kind, size_t skip,
             std::string_view terminator, UnendedMarkup what);
  bool comment(MarkupToken& token);
  bool processingInstruction(MarkupToken& token);
  bool text(MarkupToken& token);
  bool doctype(MarkupToken& token);
  bool checkReference(size_t at, size_t& length);
  bool checkChars(size_t begin, size_t end);
  bool checkPrefix(std::string_view name, size_t at, bool attribute);
  void declarePrefix(std::string_view prefix, std::string_view uri);
  void leavePrefixes();

  std::string_view text_;
  size_t at_;
  LexRules rules_;
  Outcome error_;
  bool done_ = false;
  // kDocument: where the document stands.
  size_t depth_ = 0;
  bool rootSeen_ = false;
  bool doctypeSeen_ = false;
  bool externalSubset_ = false;  // the DOCTYPE names an external DTD
  // Declared in the internal subset.
  std::unordered_set<std::string_view> entities_;
  // Namespace prefixes declared by open elements, with the namespace each
  // names (its value as written) and the depth from which it is in scope.
  struct Declared {
    std::string_view prefix;
    std::string_view uri;
    size_t depth;
  };
  std::vector<Declared> prefixes_;
  // How many of `prefixes_` declare each prefix.
  std::unordered_map<std::string_view, uint32_t> inScope_;
  std::vector<std::string_view> attributeNames_;  // of the tag being read
  // A slice's lexer does not know the prefixes its ancestors declare: it
  // stops (refused_) before a start tag with a prefixed name, unread.
  bool refusePrefixes_ = false;
  bool refused_ = false;
};

// Appends `raw` (character data or an attribute value) to `out` as XML reads
// it: the predefined entities and character references decoded (as UTF-8),
// CR LF and a lone CR read as LF; in an attribute value (`attribute` set)
// tab and line ends read as a blank. Stops once `out` holds `limit` bytes.
// Returns false when `raw` holds a reference it cannot decode (an entity of
// the document's own DTD); that reference is appended as written.
bool appendDecoded(std::string_view raw, bool attribute, size_t limit,
                   std::string& out);

// Appends `raw` (a CDATA section's content) to `out` with CR LF and a lone
// CR read as LF. Stops once `out` holds `limit` bytes.
void appendLineEnds(std::string_view raw, size_t limit, std::string& out);

// Returns `raw` (an element's content) as XML reads it: its own text with
// the references decoded, its own CDATA sections unwrapped, and their line
// ends read as LF; child markup (elements with all they hold, comments,
// PIs) stays byte for byte as written.
std::string decodeContent(std::string_view raw);

// Checks `text` as the new content of an element: kOk when it is
// well-formed there (text, references, and balanced well-formed markup);
// otherwise kUnsafeText with what is wrong as the subject.
Outcome checkNewContent(std::string_view text);

// Checks `text` as a new attribute value between `quote`s: no '<', no '&'
// that starts no reference, no such quote, no control character.
Outcome checkNewAttributeValue(std::string_view text, char quote);

// Whether XML reads `document` (a working text) as UTF-8: it starts with a
// UTF-8 byte-order mark, declares UTF-8, or declares no 8-bit encoding.
bool readsAsUtf8(std::string_view document);

// Checks that `text` is UTF-8 made of XML characters: kOk, or kNotWellFormed
// (kNotUtf8 or kNoXmlCharacter) at the first character that is not one.
Outcome checkUtf8Characters(std::string_view text);

// Returns `raw` with every reference the tool knows decoded and CDATA
// sections unwrapped, wherever they stand; nothing else changes (how the
// plain walk's -e reads a value).
std::string decodeReferences(std::string_view raw);

}  // namespace tagsplice

#endif  // TAGSPLICE_MARKUP_LEXER_H_
