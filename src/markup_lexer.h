// One forward pass over a document as XML markup, byte for byte: it tells
// elements' tags from text, comments, CDATA sections, processing
// instructions and the DOCTYPE, and never rewrites or copies a byte.
#ifndef TAGSPLICE_MARKUP_LEXER_H_
#define TAGSPLICE_MARKUP_LEXER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "outcome.h"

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

// Reads `text` token by token from `from` on.
class MarkupLexer {
 public:
  explicit MarkupLexer(std::string_view text, size_t from = 0)
      : text_(text), at_(from) {}

  // Sets `token` to the next token and returns true; returns false at the
  // end of the text or at malformed markup (then error() says what and
  // where, and every later call returns false).
  bool next(MarkupToken& token);

  // kOk at the end of the text; otherwise why the last next() failed.
  const Outcome& error() const { return error_; }

 private:
  bool fail(Reason reason, size_t at, std::string subject);
  bool startTag(MarkupToken& token);

  std::string_view text_;
  size_t at_;
  Outcome error_;
  bool done_ = false;
};

// Whether `c` ends an element name in strict reading.
inline bool endsName(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' ||
         c == '>';
}

// Appends `raw` (character data or an attribute value) to `out` as XML reads
// it: the predefined entities and character references decoded (as UTF-8),
// CR LF and a lone CR read as LF; in an attribute value (`attribute` set)
// tab and line ends read as a blank. Stops once `out` holds `limit` bytes.
void appendDecoded(std::string_view raw, bool attribute, size_t limit,
                   std::string& out);

// Returns `raw` (an element's content) with the predefined entities and
// character references decoded and CDATA sections unwrapped; other markup
// stays as written.
std::string decodeContent(std::string_view raw);

}  // namespace tagsplice

#endif  // TAGSPLICE_MARKUP_LEXER_H_
