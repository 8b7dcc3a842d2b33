/*
 * Cuts markup into tokens with a single forward cursor and, separately, decodes character data.
 * next() picks the kind of token from the bytes at at_ and hands opening tags to startTag(); each
 * success leaves at_ at the token's end, where the following call starts. Token names are views
 * into the text, so that text must outlive them. fail() stores the error and ends the pass for
 * good. appendDecoded() and decodeContent() use no lexer state and share decodeReference().
 */
#include "markup_lexer.h"

#include <cstring>

namespace tagsplice {
namespace {

// Bytes that end a name (blanks, '/', '>', and '<', which starts markup).
struct ByteClass {
  // Index with the byte cast to unsigned char: where char is signed, UTF-8 bytes above 0x7F are
  // negative and would read before the array.
  bool endsName[256] = {};
  bool inTag[256] = {};  // what the scan of a tag stops at
  constexpr ByteClass() {
    for (unsigned char c : {' ', '\t', '\n', '\r', '/', '>', '<'}) {
      endsName[c] = true;
    }
    // '/' is left out because startTag() finds a self-closing tag by looking back from '>'.
    for (unsigned char c : {'"', '\'', '>', '<'}) inTag[c] = true;
  }
};
constexpr ByteClass kBytes;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Takes code points up to 0x10FFFF, which decodeReference() ensures, so four bytes are enough. For
// example, 0xE9 takes the second branch and gives 0xC3 0xA9.
void appendUtf8(unsigned long code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes the reference starting at raw[i] ('&'); returns its length, or 0
// when it is none the tool knows (then the '&' stays as written).
size_t decodeReference(std::string_view raw, size_t i, std::string& out) {
  const size_t semi = raw.find(';', i + 1);
  // At most 11 characters may stand between '&' and ';', so a bare '&' is not paired with a
  // semicolon far down the text.
  if (semi == std::string_view::npos || semi - i > 12) return 0;
  const std::string_view name = raw.substr(i + 1, semi - i - 1);
  static const struct {
    const char* name;
    char c;
  } kEntities[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& entity : kEntities) {
    if (name == entity.name) {
      out += entity.c;
      return semi - i + 1;
    }
  }
  if (name.size() < 2 || name[0] != '#') return 0;
  // Only a lowercase 'x' marks hexadecimal; in "&#X41;" the 'X' is then taken as a decimal digit
  // and refused.
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  unsigned long code = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return 0;
    }
    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    // Tested after every digit, so code is at most 0x10FFFF before the next multiplication and
    // cannot overflow however many digits follow. "&#x41;" goes 4, then 4 * 16 + 1 = 65, 'A'.
    if (code > 0x10FFFF) return 0;
  }
  appendUtf8(code, out);
  return semi - i + 1;
}

}  // namespace

// Returns false so that callers can return its result directly. `at` is where the broken construct
// starts, not where the scan gave up.
bool MarkupLexer::fail(Reason reason, size_t at, std::string subject) {
  error_.reason = reason;
  error_.subject = std::move(subject);
  error_.at.offset = at;
  at_ = text_.size();
  done_ = true;
  return false;
}

// Expects at_ on a '<' whose next byte does not end a name, as next() has checked; the name is
// therefore never empty and data[i - 1] below stays inside the tag.
bool MarkupLexer::startTag(MarkupToken& token) {
  const size_t begin = at_;
  size_t i = begin + 1;
  const size_t size = text_.size();
  const char* const data = text_.data();
  while (i < size && !kBytes.endsName[static_cast<unsigned char>(data[i])]) {
    ++i;
  }
  token.kind = MarkupKind::kStartTag;
  token.begin = begin;
  token.name = text_.substr(begin + 1, i - begin - 1);
  while (i < size) {
    while (i < size && !kBytes.inTag[static_cast<unsigned char>(data[i])]) ++i;
    if (i >= size) break;
    const char c = data[i];
    if (c == '>') {
      token.selfClosing = data[i - 1] == '/';
      token.end = i + 1;
      at_ = i + 1;
      return true;
    }
    // A '<' outside quotes means the tag was never closed; stopping here keeps "<a <b>" from being
    // read as one tag.
    if (c == '<') break;
    // A quoted value: '>' and '/' inside it are data.
    const void* close = std::memchr(data + i + 1, c, size - i - 1);
    if (close == nullptr) break;
    i = static_cast<size_t>(static_cast<const char*>(close) - data) + 1;
  }
  return fail(Reason::kUnterminated, begin,
              "opening tag <" + std::string(token.name));
}

bool MarkupLexer::next(MarkupToken& token) {
  if (done_) return false;
  const size_t size = text_.size();
  if (at_ >= size) {
    done_ = true;
    return false;
  }
  token = MarkupToken();
  if (text_[at_] != '<') {
    // The byte at at_ is not '<', so the hit lies further on and the text token holds at least one
    // byte.
    const void* hit = std::memchr(text_.data() + at_, '<', size - at_);
    const size_t end =
        hit ? static_cast<size_t>(static_cast<const char*>(hit) - text_.data())
            : size;
    token.kind = MarkupKind::kText;
    token.begin = at_;
    token.end = end;
    at_ = end;
    return true;
  }
  const size_t begin = at_;
  // Most markup is a tag: decided on the byte after '<'.
  const char second = begin + 1 < size ? text_[begin + 1] : '\0';
  // A '<' before a blank, '>', another '<' or the end of the text passes every test below and is
  // reported as stray markup.
  if (second != '/' && second != '!' && second != '?' && second != '\0' &&
      !kBytes.endsName[static_cast<unsigned char>(second)]) {
    return startTag(token);
  }
  const std::string_view rest = text_.substr(begin);
  auto until = [&](MarkupKind kind, size_t skip, std::string_view terminator,
                   const char* what) {
    // The search starts past the opener, so the dashes of "<!-->" cannot also serve as the
    // comment's end.
    const size_t close = text_.find(terminator, begin + skip);
    if (close == std::string_view::npos) {
      return fail(Reason::kUnterminated, begin, what);
    }
    token.kind = kind;
    token.begin = begin;
    token.end = close + terminator.size();
    at_ = token.end;
    return true;
  };
  if (second == '/') {
    size_t i = begin + 2;
    while (i < size && !kBytes.endsName[static_cast<unsigned char>(text_[i])]) {
      ++i;
    }
    token.kind = MarkupKind::kEndTag;
    token.begin = begin;
    token.name = text_.substr(begin + 2, i - begin - 2);
    while (i < size && isBlank(text_[i])) ++i;
    // Only blanks may follow the name: "</a >" is accepted, while "</a b>" and "</>" fail.
    if (i >= size || text_[i] != '>' || token.name.empty()) {
      return fail(Reason::kUnterminated, begin,
                  "closing tag </" + std::string(token.name));
    }
    token.end = i + 1;
    at_ = token.end;
    return true;
  }
  if (rest.substr(0, 4) == "<!--") {
    return until(MarkupKind::kComment, 4, "-->", "comment");
  }
  if (rest.substr(0, 9) == "<![CDATA[") {
    return until(MarkupKind::kCData, 9, "]]>", "CDATA section");
  }
  if (rest.substr(0, 2) == "<?") {
    return until(MarkupKind::kPi, 2, "?>", "processing instruction");
  }
  if (rest.substr(0, 9) == "<!DOCTYPE") {
    // Quoted literals, and comments and PIs of the internal subset, may hold
    // '>' and ']'.
    int depth = 0;
    size_t i = begin + 9;
    while (i < size) {
      const char c = text_[i];
      // Literals, comments and PIs are jumped over whole before brackets are counted. An
      // apostrophe inside a comment opens no literal, because the comment is recognised at its '<'
      // first.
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
        // In "<!DOCTYPE a [<!ENTITY b 'c'>]>" the first '>' is met at depth 1 and passed over; the
        // last, at depth 0, ends the token.
        token.kind = MarkupKind::kDoctype;
        token.begin = begin;
        token.end = i + 1;
        at_ = token.end;
        return true;
      } else {
        ++i;
      }
    }
    return fail(Reason::kUnterminated, begin, "DOCTYPE");
  }
  return fail(Reason::kStrayMarkup, begin, "");
}

void appendDecoded(std::string_view raw, bool attribute, size_t limit,
                   std::string& out) {
  // The limit counts what `out` held on entry. It is tested between steps, so a decoded reference
  // is appended whole even if that goes past the limit.
  for (size_t i = 0; i < raw.size() && out.size() < limit; ++i) {
    const char c = raw[i];
    if (c == '&') {
      // Decoded characters skip the blank conversion below: "&#10;" in an attribute value stays a
      // line feed.
      const size_t used = decodeReference(raw, i, out);
      if (used > 0) {
        i += used - 1;
        continue;
      }
      out += c;
    } else if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out += attribute ? ' ' : '\n';
    } else if (attribute && (c == '\n' || c == '\t')) {
      out += ' ';
    } else {
      out += c;
    }
  }
}

std::string decodeContent(std::string_view raw) {
  std::string out;
  // A reference is always longer than the UTF-8 it decodes to, so the result never outgrows this
  // reservation.
  out.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    const size_t cdata = raw.find("<![CDATA[", i);
    const size_t ref = raw.find('&', i);
    // npos is the largest size_t, so the minimum is the nearer of the two, or npos when neither is
    // left.
    const size_t stop = std::min(cdata, ref);
    if (stop == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, stop - i));
    if (stop == cdata) {
      const size_t close = raw.find("]]>", cdata + 9);
      // Without its terminator the section is kept as written, opener included.
      if (close == std::string_view::npos) {
        out.append(raw.substr(cdata));
        break;
      }
      // Copied undecoded: "&lt;<![CDATA[&lt;]]>" becomes "<&lt;".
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

}  // namespace tagsplice
