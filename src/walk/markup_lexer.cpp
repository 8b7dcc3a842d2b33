#include "markup_lexer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "namespaces.h"
#include "text_encoding.h"
#include "utf8.h"
#include "xml_chars.h"
#include "xml_declaration.h"

#if defined(__GNUC__) || defined(__clang__)
#define TAGSPLICE_NOINLINE __attribute__((noinline))
#else
#define TAGSPLICE_NOINLINE
#endif

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAGSPLICE_LEXER_SSE2 1
#endif

namespace tagsplice {
namespace {

// Classes of bytes, one table lookup each.
struct ByteClass {
  bool endsName[256] = {};   // ends an element name: a blank, '/', '>', '<'
  bool inValue[256] = {};    // what the scan of an attribute value stops at
  constexpr ByteClass() {
    for (int c = 0; c < 256; ++c) {
      endsName[c] = kXmlBytes.blank[c] || c == '/' || c == '>' || c == '<';
      inValue[c] = kXmlBytes.control[c] || c == '<' || c == '&' || isQuote(c);
    }
  }
};
constexpr ByteClass kBytes;

bool isXmlChar(uint32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD ||
         (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) ||
         (code >= 0x10000 && code <= 0x10FFFF);
}

// The code point of the character reference "&#...;" whose name (what
// stands between '&' and ';') is `name`; false when it is malformed or no
// XML character.
bool characterReference(std::string_view name, uint32_t& code) {
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  code = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    code = code * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    if (code > 0x10FFFF) return false;
  }
  return isXmlChar(code);
}

char predefinedEntity(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  return '\0';
}

// Decodes the reference starting at raw[i] ('&'); returns its length, or 0
// when it is none the tool knows (then the '&' stays as written).
size_t decodeReference(std::string_view raw, size_t i, std::string& out) {
  // No reference the tool decodes is longer than "&" and 11 bytes.
  const size_t near = raw.substr(i + 1, 12).find(';');
  if (near == std::string_view::npos) return 0;
  const size_t semi = i + 1 + near;
  const std::string_view name = raw.substr(i + 1, semi - i - 1);
  if (const char c = predefinedEntity(name)) {
    out += c;
    return semi - i + 1;
  }
  uint32_t code;
  if (!characterReference(name, code)) return 0;
  appendUtf8(code, out);
  return semi - i + 1;
}

#ifdef TAGSPLICE_LEXER_SSE2
// Bytes up to 0x1F less tab, LF and CR: no XML character.
__m128i controlBytes(__m128i v) {
  const __m128i control =
      _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
  const __m128i allowed =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
  return _mm_andnot_si128(allowed, control);
}

// The first byte from `i` on, sixteen at a time, that is `a`, `b` or `c`
// or no XML character; `size` when the end comes first. Stops short of the
// last bytes that do not fill sixteen (then `done` is false).
size_t scanSixteen(const char* data, size_t i, size_t size, char a, char b,
                   char c, bool& done) {
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  done = false;
  while (i + 16 <= size) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
        _mm_or_si128(_mm_cmpeq_epi8(v, vc), controlBytes(v)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) {
      done = true;
#if defined(__GNUC__)
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
#else
      unsigned long bit;
      _BitScanForward(&bit, static_cast<unsigned long>(mask));
      return i + bit;
#endif
    }
    i += 16;
  }
  return i;
}
#endif

// The first byte at or after `i` that ends a run of plain character data:
// '<', '&', ']' or a byte that is no XML character.
size_t findTextStop(const char* data, size_t i, size_t size) {
#ifdef TAGSPLICE_LEXER_SSE2
  bool done;
  i = scanSixteen(data, i, size, '<', '&', ']', done);
  if (done) return i;
#endif
  while (i < size) {
    const unsigned char c = byteOf(data[i]);
    if (c == '<' || c == '&' || c == ']' || kXmlBytes.control[c]) return i;
    ++i;
  }
  return size;
}

// The first byte at or after `i` that ends a run of plain attribute value
// between `quote`s: that quote, '<', '&' or a byte that is no XML character
// (the other quote too, where no vector unit is used).
size_t findValueStop(const char* data, size_t i, size_t size, char quote) {
#ifdef TAGSPLICE_LEXER_SSE2
  bool done;
  i = scanSixteen(data, i, size, quote, '<', '&', done);
  if (done) return i;
#endif
  while (i < size && !kBytes.inValue[byteOf(data[i])]) ++i;
  return i;
}

}  // namespace

bool MarkupLexer::fail(size_t at, Outcome error) {
  error_ = std::move(error);
  error_.at.offset = at;
  at_ = text_.size();
  done_ = true;
  return false;
}

bool MarkupLexer::unterminated(size_t at, UnendedMarkup part,
                               std::string_view name) {
  UnterminatedFacts facts{part, std::string(name)};
  return fail(at, Outcome::failure(Reason::kUnterminated, std::move(facts)));
}

bool MarkupLexer::malformed(size_t at, WellFormedRule rule,
                            std::string_view name, int byte) {
  WellFormedFacts facts{rule, std::string(name), byte};
  return fail(at, Outcome::failure(Reason::kNotWellFormed, std::move(facts)));
}

// Checks the reference at text_[at] ('&'): sets `length` to its length.
bool MarkupLexer::checkReference(size_t at, size_t& length) {
  size_t i = at + 1;
  const size_t size = text_.size();
  while (i < size && i - at < 256 && text_[i] != ';' &&
         (kXmlBytes.nameChar[byteOf(text_[i])] || text_[i] == '#')) {
    ++i;
  }
  if (i >= size || text_[i] != ';') {
    return malformed(at, WellFormedRule::kAmpersandNoReference);
  }
  const std::string_view name = text_.substr(at + 1, i - at - 1);
  length = i - at + 1;
  if (!name.empty() && name[0] == '#') {
    uint32_t code;
    if (!characterReference(name, code)) {
      return malformed(at, WellFormedRule::kCharacterReferenceNoChar, name);
    }
    return true;
  }
  if (!isXmlName(name)) {
    return malformed(at, WellFormedRule::kAmpersandNoReference);
  }
  if (predefinedEntity(name) != '\0' || externalSubset_) return true;
  if (entities_.count(name) != 0) return true;
  return malformed(at, WellFormedRule::kEntityNotDeclared, name);
}

bool MarkupLexer::checkChars(size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) {
    if (kXmlBytes.control[byteOf(text_[i])]) {
      return malformed(i, WellFormedRule::kControlCharacter, {},
                       byteOf(text_[i]));
    }
  }
  return true;
}

// Whether the prefix of `name` (if it has one) is declared in scope.
bool MarkupLexer::checkPrefix(std::string_view name, size_t at,
                              bool attribute) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return true;
  if (!isQualifiedName(name)) {
    return malformed(at, WellFormedRule::kNotQualifiedName, name);
  }
  const std::string_view prefix = name.substr(0, colon);
  if (prefix == "xml" || (attribute && prefix == "xmlns")) return true;
  if (inScope_.count(prefix) != 0) return true;
  return malformed(at, WellFormedRule::kPrefixNotDeclared, prefix);
}

// Notes `prefix` declared (naming `uri`, as written) by the tag being read,
// in scope one level down.
void MarkupLexer::declarePrefix(std::string_view prefix,
                                std::string_view uri) {
  prefixes_.push_back({prefix, uri, depth_ + 1});
  ++inScope_[prefix];
}

// Drops the declarations of the elements deeper than `depth_`.
TAGSPLICE_NOINLINE void MarkupLexer::leavePrefixes() {
  while (!prefixes_.empty() && prefixes_.back().depth > depth_) {
    const auto found = inScope_.find(prefixes_.back().prefix);
    if (--found->second == 0) inScope_.erase(found);
    prefixes_.pop_back();
  }
}

bool MarkupLexer::startTag(MarkupToken& token) {
  if (rules_ != LexRules::kLenient) return checkedStartTag(token);
  const size_t begin = at_;
  size_t i = begin + 1;
  const size_t size = text_.size();
  const char* const data = text_.data();
  while (i < size && !kBytes.endsName[byteOf(data[i])]) ++i;
  token.kind = MarkupKind::kStartTag;
  token.begin = begin;
  token.name = text_.substr(begin + 1, i - begin - 1);
  const OpeningTag tag = findTagEnd(text_, i);
  if (tag.end == std::string_view::npos) {
    return unterminated(begin, UnendedMarkup::kOpeningTag, token.name);
  }
  token.selfClosing = tag.selfClosing;
  token.end = tag.end;
  at_ = tag.end;
  return true;
}

// The element name of the start tag at at_, checked: `i` ends just past it,
// `colons` tells whether it has a prefix.
TAGSPLICE_ALWAYS_INLINE bool MarkupLexer::startTagName(MarkupToken& token,
                                                       size_t& i,
                                                       bool& colons) {
  const size_t begin = at_;
  const size_t size = text_.size();
  const char* const data = text_.data();
  i = begin + 1;
  unsigned char c;
  while (i < size && kXmlBytes.nameChar[c = byteOf(data[i])]) {
    colons |= c == ':';
    ++i;
  }
  token.kind = MarkupKind::kStartTag;
  token.begin = begin;
  token.name = text_.substr(begin + 1, i - begin - 1);
  if (!kXmlBytes.nameStart[byteOf(data[begin + 1])] ||
      (i < size && !kBytes.endsName[byteOf(data[i])])) {
    size_t end = i;
    while (end < size && !kBytes.endsName[byteOf(data[end])]) ++end;
    return malformed(begin, WellFormedRule::kNoElementName,
                     text_.substr(begin + 1, end - begin - 1));
  }
  if (rules_ == LexRules::kDocument && depth_ == 0 && rootSeen_) {
    return malformed(begin, WellFormedRule::kSecondDocumentElement, token.name);
  }
  return true;
}

// Why the attribute reading of the tag `token` stopped short of its end.
TAGSPLICE_NOINLINE bool MarkupLexer::attributeFailed(AttributeStep step,
                                                     TagAttribute attribute,
                                                     const MarkupToken& token) {
  const size_t at = attribute.nameBegin;
  const std::string_view name =
      text_.substr(at, attribute.nameEnd - attribute.nameBegin);
  switch (step) {
    case AttributeStep::kNoName:
      return malformed(at, WellFormedRule::kNoAttributeName, token.name,
                       byteOf(text_[at]));
    case AttributeStep::kNotApart:
      return malformed(at, WellFormedRule::kAttributeNotApart, name);
    case AttributeStep::kNoValue:
      return malformed(at, WellFormedRule::kAttributeNoValue, name);
    case AttributeStep::kNotQuoted:
      return malformed(at, WellFormedRule::kAttributeNotQuoted, name);
    case AttributeStep::kRefused:
      return false;  // the value's scan has said why
    default:
      return unterminated(token.begin, UnendedMarkup::kOpeningTag, token.name);
  }
}

// Checks the value of `attribute` from `v` on up to its closing `quote`:
// its references and characters. Returns where that quote stands, the
// text's size when it never comes, or npos when the value is malformed.
TAGSPLICE_ALWAYS_INLINE size_t
MarkupLexer::checkedValue(size_t v, char quote, const TagAttribute& attribute) {
  const size_t size = text_.size();
  const char* const data = text_.data();
  while (true) {
    v = findValueStop(data, v, size, quote);
    if (v >= size) return size;
    const char d = data[v];
    if (d == quote) return v;
    if (isQuote(d)) {
      ++v;
    } else if (d == '&') {
      size_t length;
      if (!checkReference(v, length)) return std::string_view::npos;
      v += length;
    } else {
      if (d == '<') {
        malformed(v, WellFormedRule::kLessThanInValue,
                  text_.substr(attribute.nameBegin,
                               attribute.nameEnd - attribute.nameBegin));
      } else {
        checkChars(v, v + 1);
      }
      return std::string_view::npos;
    }
  }
}

// Whether `name` (at `at`) is not among the attributes of the tag read so
// far, as far as the first 64 (the rest are compared sorted, at the end).
TAGSPLICE_ALWAYS_INLINE bool MarkupLexer::firstAttributeNamed(
    std::string_view name, size_t at) {
  const size_t checked = std::min<size_t>(attributeNames_.size(), 64);
  for (size_t k = 0; k < checked; ++k) {
    const std::string_view seen = attributeNames_[k];
    if (seen.size() == name.size() && seen[0] == name[0] && seen == name) {
      return malformed(at, WellFormedRule::kAttributeTwice, name);
    }
  }
  return true;
}

// Past the first 64, the names of a tag with a great many attributes are
// compared sorted: n log n.
TAGSPLICE_NOINLINE bool MarkupLexer::noAttributeTwice() {
  std::vector<std::string_view> sorted = attributeNames_;
  std::sort(sorted.begin(), sorted.end());
  const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
  if (twice == sorted.end()) return true;
  return malformed(static_cast<size_t>(twice->data() - text_.data()),
                   WellFormedRule::kAttributeTwice, *twice);
}

// The attributes of the start tag `token` from `i` (just past its name) to
// its end, each read by XML's rules and checked: once each, the namespace
// prefixes they declare noted. Sets the token's end.
TAGSPLICE_ALWAYS_INLINE bool MarkupLexer::startTagAttributes(MarkupToken& token,
                                                             size_t i,
                                                             bool& colons) {
  const size_t size = text_.size();
  const char* const data = text_.data();
  TagAttribute attribute;
  auto scanValue = [&](size_t v, char quote) {
    return checkedValue(v, quote, attribute);
  };
  attributeNames_.clear();
  while (true) {
    const AttributeStep step =
        readAttribute(data, size, i, attribute, scanValue);
    if (step == AttributeStep::kTagEnd) {
      token.selfClosing = data[i] == '/';
      token.end = i + (token.selfClosing ? 2 : 1);
      return true;
    }
    if (step != AttributeStep::kAttribute) {
      return attributeFailed(step, attribute, token);
    }
    colons |= attribute.prefixed;
    const std::string_view name = text_.substr(
        attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
    if (!firstAttributeNamed(name, attribute.nameBegin)) return false;
    attributeNames_.push_back(name);
    if (name.size() >= 5 && name[0] == 'x' &&
        name.compare(0, 5, "xmlns") == 0 &&
        (name.size() == 5 || name[5] == ':') &&
        !declareNamespace(attribute, name)) {
      return false;
    }
  }
}

// The namespace declaration `attribute` (named `name`, "xmlns" or
// "xmlns:PREFIX"), checked by the rules of namespaces; a prefix is noted in
// scope for the element and what it holds (one level down).
TAGSPLICE_NOINLINE bool MarkupLexer::declareNamespace(
    const TagAttribute& attribute, std::string_view name) {
  const std::string_view raw = text_.substr(
      attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
  std::string uri;
  appendDecoded(raw, true, std::string::npos, uri);
  const std::string_view prefix =
      name.size() > 6 ? name.substr(6) : std::string_view();
  const size_t at = attribute.nameBegin;
  if (prefix == "xmlns") {
    return malformed(at, WellFormedRule::kXmlnsPrefixDeclared, prefix);
  }
  if (prefix == "xml") {
    if (uri != kXmlNamespace) {
      return malformed(at, WellFormedRule::kXmlPrefixRebound, prefix);
    }
    return true;
  }
  if (uri == kXmlNamespace) {
    return malformed(at, WellFormedRule::kXmlNamespaceBound, prefix);
  }
  if (uri == kXmlnsNamespace) {
    return malformed(at, WellFormedRule::kXmlnsNamespaceBound, prefix);
  }
  if (prefix.empty()) return true;
  if (uri.empty()) {
    return malformed(at, WellFormedRule::kPrefixBoundToNothing, prefix);
  }
  if (rules_ == LexRules::kDocument) declarePrefix(prefix, raw);
  return true;
}

// The namespace that `prefix` names where the lexer stands, as XML reads
// it (empty when no declaration in scope names one).
std::string MarkupLexer::namespaceOf(std::string_view prefix) const {
  if (prefix == "xml") return std::string(kXmlNamespace);
  std::string uri;
  for (size_t k = prefixes_.size(); k-- > 0;) {
    if (prefixes_[k].prefix == prefix) {
      appendDecoded(prefixes_[k].uri, true, std::string::npos, uri);
      break;
    }
  }
  return uri;
}

// No two prefixed attributes of the tag just read share a local name and a
// namespace. The attributes are compared by local name, sorted.
TAGSPLICE_NOINLINE bool MarkupLexer::noExpandedNameTwice() {
  std::vector<std::pair<std::string_view, std::string_view>> named;
  for (std::string_view name : attributeNames_) {
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.compare(0, 6, "xmlns:") == 0) {
      continue;
    }
    named.emplace_back(name.substr(colon + 1), name);
  }
  std::sort(named.begin(), named.end());
  for (size_t k = 1; k < named.size(); ++k) {
    for (size_t j = k; j-- > 0 && named[j].first == named[k].first;) {
      const std::string_view a = named[j].second;
      const std::string_view b = named[k].second;
      if (namespaceOf(a.substr(0, a.find(':'))) ==
          namespaceOf(b.substr(0, b.find(':')))) {
        const std::string_view later = a.data() > b.data() ? a : b;
        return malformed(static_cast<size_t>(later.data() - text_.data()),
                         WellFormedRule::kExpandedNameTwice, later);
      }
    }
  }
  return true;
}

// Whether the prefixed names of the start tag `token` are declared (by now,
// its own declarations known).
TAGSPLICE_NOINLINE bool MarkupLexer::prefixesDeclared(
    const MarkupToken& token) {
  if (!checkPrefix(token.name, token.begin, false)) return false;
  size_t prefixed = 0;  // attributes in a namespace
  for (std::string_view name : attributeNames_) {
    if (name.find(':') == std::string_view::npos) continue;
    if (!checkPrefix(name, static_cast<size_t>(name.data() - text_.data()),
                     true)) {
      return false;
    }
    prefixed += name.compare(0, 6, "xmlns:") != 0;
  }
  return prefixed < 2 || noExpandedNameTwice();
}

// Takes in the checked start tag `token` where the document stands: the
// prefixed names it uses must be declared, and the element opens (or,
// empty, closes at once).
TAGSPLICE_ALWAYS_INLINE bool MarkupLexer::enterElement(const MarkupToken& token,
                                                       bool colons) {
  if (colons) {
    if (refusePrefixes_) {
      refused_ = true;
      done_ = true;
      return false;
    }
    if (!prefixesDeclared(token)) return false;
  }
  if (token.selfClosing) {
    if (!prefixes_.empty() && prefixes_.back().depth > depth_) leavePrefixes();
  } else {
    ++depth_;
  }
  rootSeen_ = true;
  return true;
}

// A start tag read by XML's rules: its name, then attributes, each a name,
// '=' and a quoted value, apart from each other, once each.
bool MarkupLexer::checkedStartTag(MarkupToken& token) {
  size_t i;
  bool colons = false;  // some name of the tag has a prefix
  if (!startTagName(token, i, colons) ||
      !startTagAttributes(token, i, colons)) {
    return false;
  }
  if (attributeNames_.size() > 64 && !noAttributeTwice()) return false;
  if (rules_ == LexRules::kDocument && !enterElement(token, colons)) {
    return false;
  }
  at_ = token.end;
  return true;
}

bool MarkupLexer::text(MarkupToken& token) {
  const size_t size = text_.size();
  const char* const data = text_.data();
  token.kind = MarkupKind::kText;
  token.begin = at_;
  if (rules_ == LexRules::kLenient) {
    const void* hit = std::memchr(data + at_, '<', size - at_);
    token.end =
        hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : size;
    at_ = token.end;
    return true;
  }
  size_t i = at_;
  while (true) {
    i = findTextStop(data, i, size);
    if (i >= size || data[i] == '<') break;
    const char c = data[i];
    if (c == '&') {
      size_t length;
      if (!checkReference(i, length)) return false;
      i += length;
    } else if (c == ']') {
      if (text_.compare(i, 3, "]]>") == 0) {
        return malformed(i, WellFormedRule::kCDataEndInText);
      }
      ++i;
    } else {
      return checkChars(i, i + 1);
    }
  }
  token.end = i;
  at_ = i;
  if (rules_ == LexRules::kDocument && depth_ == 0) {
    size_t k = token.begin;
    // A UTF-8 byte-order mark opens the document.
    if (k == 0 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) k = 3;
    for (; k < token.end; ++k) {
      if (!isXmlBlank(data[k])) {
        return malformed(k, rootSeen_ ? WellFormedRule::kTextAfterRoot
                                      : WellFormedRule::kTextBeforeRoot);
      }
    }
  }
  return true;
}

bool MarkupLexer::doctype(MarkupToken& token) {
  const size_t begin = at_;
  const size_t size = text_.size();
  if (rules_ == LexRules::kDocument && (rootSeen_ || doctypeSeen_)) {
    return malformed(begin, rootSeen_ ? WellFormedRule::kDoctypeAfterRoot
                                      : WellFormedRule::kSecondDoctype);
  }
  doctypeSeen_ = true;
  // Quoted literals, and comments and PIs of the internal subset, may hold
  // '>' and ']'.
  int depth = 0;
  size_t i = begin + 9;
  while (i < size) {
    const char c = text_[i];
    if (c == '"' || c == '\'') {
      const size_t close = text_.find(c, i + 1);
      if (close == std::string_view::npos) break;
      i = close + 1;
    } else if (text_.compare(i, 4, "<!--") == 0) {
      const size_t close = text_.find("-->", i + 4);
      if (close == std::string_view::npos) break;
      i = close + 3;
    } else if (text_.compare(i, 2, "<?") == 0) {
      const size_t close = text_.find("?>", i + 2);
      if (close == std::string_view::npos) break;
      i = close + 2;
    } else if (c == '[') {
      ++depth;
      ++i;
    } else if (c == ']') {
      --depth;
      ++i;
    } else if (c == '>' && depth <= 0) {
      token.kind = MarkupKind::kDoctype;
      token.begin = begin;
      token.end = i + 1;
      at_ = token.end;
      return true;
    } else {
      if (rules_ != LexRules::kLenient) {
        if (depth == 0 && (text_.compare(i, 6, "SYSTEM") == 0 ||
                           text_.compare(i, 6, "PUBLIC") == 0)) {
          externalSubset_ = true;
        }
        if (depth > 0 && c == '%' && i + 1 < size &&
            kXmlBytes.nameStart[byteOf(text_[i + 1])]) {
          // A parameter entity reference may declare what the tool cannot
          // see.
          externalSubset_ = true;
        }
        if (depth > 0 && text_.compare(i, 8, "<!ENTITY") == 0) {
          size_t n = i + 8;
          while (n < size && isXmlBlank(text_[n])) ++n;
          if (n < size && text_[n] != '%') {
            const size_t nameBegin = n;
            while (n < size && kXmlBytes.nameChar[byteOf(text_[n])]) ++n;
            entities_.insert(text_.substr(nameBegin, n - nameBegin));
          }
          i = n;
          continue;
        }
      }
      ++i;
    }
  }
  return unterminated(begin, UnendedMarkup::kDoctype);
}

bool MarkupLexer::until(MarkupToken& token, MarkupKind kind, size_t skip,
                        std::string_view terminator, UnendedMarkup what) {
  const size_t begin = at_;
  const size_t close = text_.find(terminator, begin + skip);
  if (close == std::string_view::npos) {
    return unterminated(begin, what);
  }
  token.kind = kind;
  token.begin = begin;
  token.end = close + terminator.size();
  at_ = token.end;
  if (rules_ != LexRules::kLenient) return checkChars(begin + skip, close);
  return true;
}

bool MarkupLexer::endTag(MarkupToken& token) {
  const size_t begin = at_;
  const size_t size = text_.size();
  size_t i = begin + 2;
  while (i < size && !kBytes.endsName[byteOf(text_[i])]) ++i;
  token.kind = MarkupKind::kEndTag;
  token.begin = begin;
  token.name = text_.substr(begin + 2, i - begin - 2);
  while (i < size && isXmlBlank(text_[i])) ++i;
  if (i >= size || text_[i] != '>' || token.name.empty()) {
    return unterminated(begin, UnendedMarkup::kClosingTag, token.name);
  }
  token.end = i + 1;
  at_ = token.end;
  if (rules_ == LexRules::kDocument && depth_ > 0) {
    --depth_;
    if (!prefixes_.empty() && prefixes_.back().depth > depth_) leavePrefixes();
  }
  return true;
}

bool MarkupLexer::comment(MarkupToken& token) {
  const size_t begin = at_;
  if (!until(token, MarkupKind::kComment, 4, "-->", UnendedMarkup::kComment)) {
    return false;
  }
  if (rules_ != LexRules::kLenient) {
    const size_t dashes = text_.find("--", begin + 4);
    if (dashes + 3 != token.end) {
      return malformed(dashes, WellFormedRule::kDoubleDashInComment);
    }
  }
  return true;
}

bool MarkupLexer::processingInstruction(MarkupToken& token) {
  const size_t begin = at_;
  if (!until(token, MarkupKind::kPi, 2, "?>",
             UnendedMarkup::kProcessingInstruction)) {
    return false;
  }
  if (rules_ == LexRules::kLenient) return true;
  size_t i = begin + 2;
  while (i < token.end - 2 && !isXmlBlank(text_[i])) ++i;
  const std::string_view target = text_.substr(begin + 2, i - begin - 2);
  if (!isXmlName(target)) {
    return malformed(begin, WellFormedRule::kPiWithoutName);
  }
  if (target.size() == 3 && (target[0] | 0x20) == 'x' &&
      (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l') {
    const bool first =
        begin == 0 || (begin == 3 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0);
    if (rules_ == LexRules::kContent || !first || target != "xml") {
      return malformed(begin, WellFormedRule::kDeclarationNotAtStart);
    }
    if (!readXmlDeclaration(text_.substr(begin, token.end - begin))
             .wellFormed) {
      return malformed(begin, WellFormedRule::kDeclarationMalformed);
    }
  }
  return true;
}

// Markup that is no tag: a comment, a CDATA section, a PI, the DOCTYPE.
TAGSPLICE_NOINLINE bool MarkupLexer::otherMarkup(MarkupToken& token) {
  const size_t begin = at_;
  const std::string_view rest = text_.substr(begin);
  if (rest.substr(0, 4) == "<!--") return comment(token);
  if (rest.substr(0, 9) == "<![CDATA[") {
    if (rules_ == LexRules::kDocument && depth_ == 0) {
      return malformed(begin, WellFormedRule::kCDataOutsideRoot);
    }
    return until(token, MarkupKind::kCData, 9, "]]>", UnendedMarkup::kCData);
  }
  if (rest.substr(0, 2) == "<?") return processingInstruction(token);
  if (rest.substr(0, 9) == "<!DOCTYPE") {
    if (rules_ == LexRules::kContent) {
      return malformed(begin, WellFormedRule::kDoctypeInElement);
    }
    return doctype(token);
  }
  return fail(begin, Outcome::failure(Reason::kStrayMarkup));
}

bool MarkupLexer::next(MarkupToken& token) {
  if (done_) return false;
  const size_t size = text_.size();
  if (at_ >= size) {
    done_ = true;
    if (rules_ == LexRules::kDocument && !rootSeen_) {
      return malformed(size, WellFormedRule::kNoDocumentElement);
    }
    return false;
  }
  token.name = std::string_view();
  token.selfClosing = false;
  if (text_[at_] != '<') return text(token);
  // Most markup is a tag: decided on the byte after '<'.
  const char second = at_ + 1 < size ? text_[at_ + 1] : '\0';
  if (second != '/' && second != '!' && second != '?' && second != '\0' &&
      !kBytes.endsName[byteOf(second)]) {
    return startTag(token);
  }
  if (second == '/') return endTag(token);
  return otherMarkup(token);
}

namespace {

Outcome unsafe(UnsafeWhat what, std::string_view name = {}) {
  return Outcome::unsafe(what, std::string(name));
}

// What a lexer's failure on a new text says about it.
Outcome unsafeFrom(const Outcome& error, std::string_view text) {
  const size_t at = error.at.offset;
  Outcome outcome = unsafe(UnsafeWhat::kRule);
  outcome.get<UnsafeTextFacts>()->fault = readFault(error);
  switch (error.reason) {
    case Reason::kNotWellFormed:
      return outcome;
    case Reason::kStrayMarkup:
      return unsafe(UnsafeWhat::kStrayLessThan);
    default: {
      const UnterminatedFacts* part = error.get<UnterminatedFacts>();
      outcome.get<UnsafeTextFacts>()->what = UnsafeWhat::kUnterminated;
      if (at < text.size() && text[at] == '<' && part != nullptr &&
          part->part == UnendedMarkup::kOpeningTag) {
        return unsafe(UnsafeWhat::kIncompleteTag);
      }
      return outcome;
    }
  }
}

}  // namespace

Outcome checkNewContent(std::string_view text) {
  MarkupLexer lexer(text, 0, LexRules::kContent);
  MarkupToken token;
  std::vector<std::string_view> open;
  while (lexer.next(token)) {
    if (token.kind == MarkupKind::kStartTag && !token.selfClosing) {
      open.push_back(token.name);
    } else if (token.kind == MarkupKind::kEndTag) {
      if (open.empty() || open.back() != token.name) {
        return unsafe(UnsafeWhat::kCloseNotOpened, token.name);
      }
      open.pop_back();
    }
  }
  if (!lexer.error().ok()) return unsafeFrom(lexer.error(), text);
  if (!open.empty()) {
    return unsafe(UnsafeWhat::kNeverClosed, open.back());
  }
  return Outcome::success();
}

Outcome checkNewAttributeValue(std::string_view text, char quote) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') return unsafe(UnsafeWhat::kLessThanInValue);
    if (c == quote) {
      Outcome outcome = unsafe(UnsafeWhat::kDelimitingQuote);
      outcome.get<UnsafeTextFacts>()->quote = quote;
      return outcome;
    }
    if (kXmlBytes.control[byteOf(c)]) {
      Outcome outcome = unsafe(UnsafeWhat::kRule);
      UnsafeTextFacts& facts = *outcome.get<UnsafeTextFacts>();
      facts.fault.reason = Reason::kNotWellFormed;
      facts.fault.rule.rule = WellFormedRule::kControlCharacter;
      facts.fault.rule.byte = byteOf(c);
      return outcome;
    }
    if (c == '&') {
      // Checked as the content it would be, reference and all.
      const size_t semi = text.find(';', i);
      const std::string_view ref = text.substr(
          i, semi == std::string_view::npos ? std::string_view::npos
                                            : semi - i + 1);
      Outcome checked = checkNewContent(ref);
      if (!checked.ok()) return checked;
      i += ref.size() - 1;
    }
  }
  return Outcome::success();
}

bool readsAsUtf8(std::string_view document) {
  const DetectedEncoding detected = detectEncoding(document);
  return detected.form != EncodingForm::kDeclared ||
         codePageForName(detected.declaredName) == 65001;
}

Outcome checkUtf8Characters(std::string_view text) {
  uint32_t code;
  const size_t at = findNonXmlUtf8(text, code);
  if (at == std::string_view::npos) return Outcome::success();
  WellFormedFacts facts;
  facts.rule =
      code == 0 ? WellFormedRule::kNotUtf8 : WellFormedRule::kNoXmlCharacter;
  facts.byte = code == 0 ? byteOf(text[at]) : static_cast<int>(code);
  Outcome outcome = Outcome::failure(Reason::kNotWellFormed, std::move(facts));
  outcome.at.offset = at;
  return outcome;
}

bool appendDecoded(std::string_view raw, bool attribute, size_t limit,
                   std::string& out) {
  bool all = true;
  for (size_t i = 0; i < raw.size() && out.size() < limit; ++i) {
    const char c = raw[i];
    if (c == '&') {
      const size_t used = decodeReference(raw, i, out);
      if (used > 0) {
        i += used - 1;
        continue;
      }
      all = false;
      out += c;
    } else if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out += attribute ? ' ' : '\n';
    } else if (attribute && isXmlBlank(c)) {  // tab and LF (CR is above)
      out += ' ';
    } else {
      out += c;
    }
  }
  return all;
}

void appendLineEnds(std::string_view raw, size_t limit, std::string& out) {
  for (size_t i = 0; i < raw.size() && out.size() < limit; ++i) {
    const char c = raw[i];
    if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out += '\n';
    } else {
      out += c;
    }
  }
}

std::string decodeReferences(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  // The first CDATA section from `i` on, looked for again only once passed.
  size_t cdata = raw.find("<![CDATA[");
  while (i < raw.size()) {
    if (cdata != std::string_view::npos && cdata < i) {
      cdata = raw.find("<![CDATA[", i);
    }
    const size_t ref = raw.find('&', i);
    const size_t stop = std::min(cdata, ref);
    if (stop == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, stop - i));
    if (stop == cdata) {
      const size_t close = raw.find("]]>", cdata + 9);
      if (close == std::string_view::npos) {
        out.append(raw.substr(cdata));
        break;
      }
      out.append(raw.substr(cdata + 9, close - cdata - 9));
      i = close + 3;
    } else {
      const size_t used = decodeReference(raw, ref, out);
      if (used == 0) {
        out += '&';
        i = ref + 1;
      } else {
        i = ref + used;
      }
    }
  }
  return out;
}

std::string decodeContent(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  MarkupLexer lexer(raw);
  MarkupToken token;
  size_t done = 0;
  size_t depth = 0;  // of child elements open around the token
  while (lexer.next(token)) {
    const std::string_view part = raw.substr(token.begin, token.end - token.begin);
    if (depth == 0 && token.kind == MarkupKind::kText) {
      appendDecoded(part, false, std::string::npos, out);
    } else if (depth == 0 && token.kind == MarkupKind::kCData) {
      appendLineEnds(part.substr(9, part.size() - 12), std::string::npos, out);
    } else {
      out.append(part);
    }
    if (token.kind == MarkupKind::kStartTag && !token.selfClosing) ++depth;
    if (token.kind == MarkupKind::kEndTag && depth > 0) --depth;
    done = token.end;
  }
  // What the lexer could not read stays as written.
  out.append(raw.substr(done));
  return out;
}

}  // namespace tagsplice
