#include "xml_declaration.h"

#include "xml_chars.h"

namespace tagsplice {
namespace {

constexpr size_t npos = std::string_view::npos;

// Whether `value` is a version XML 1.0 reads: "1." and digits.
bool isVersion(std::string_view value) {
  if (value.size() < 2 || value.compare(0, 2, "1.") != 0) return false;
  for (size_t d = 2; d < value.size(); ++d) {
    if (value[d] < '0' || value[d] > '9') return false;
  }
  return true;
}

// Whether `value` is an encoding name: [A-Za-z] ([A-Za-z0-9._] | '-')*.
bool isEncodingName(std::string_view value) {
  auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  if (value.empty() || !letter(value[0])) return false;
  for (char c : value) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' &&
        c != '-') {
      return false;
    }
  }
  return true;
}

// The reading of the pseudo-attributes, and what they say of the rules.
class Reader {
 public:
  Reader(std::string_view text, size_t bodyEnd, XmlDeclaration& declaration)
      : text_(text), end_(bodyEnd), declaration_(declaration) {}

  // Reads every pseudo-attribute from `i` on; false when a quote never
  // closes.
  bool read(size_t i) {
    while (true) {
      const size_t blanks = i;
      i = skipBlanks(i);
      if (i >= end_) return true;
      const size_t name = i;
      while (i < end_ && !isXmlBlank(text_[i]) && text_[i] != '=' &&
             !isQuote(text_[i])) {
        ++i;
      }
      if (i == name) {  // a '=' or a quoted run where a name should be
        stray_ = true;
        if (!isQuote(text_[i])) {
          ++i;
          continue;
        }
        const size_t close = closeOf(i);
        if (close == npos) return false;
        i = close + 1;
        continue;
      }
      size_t j = skipBlanks(i);
      if (j >= end_ || text_[j] != '=') {  // a name and no value
        stray_ = true;
        continue;
      }
      j = skipBlanks(j + 1);
      if (j >= end_ || !isQuote(text_[j])) {
        stray_ = true;
        i = j;
        continue;
      }
      const size_t close = closeOf(j);
      if (close == npos) return false;
      take(text_.substr(name, i - name), name, blanks < name,
           text_.substr(j + 1, close - j - 1));
      i = close + 1;
    }
  }

  // Whether what was read is as XML writes a declaration.
  bool wellFormed() const { return !stray_ && ordered_ && next_ > 0; }

 private:
  size_t skipBlanks(size_t i) const {
    while (i < end_ && isXmlBlank(text_[i])) ++i;
    return i;
  }

  // The quote that closes the one at `open`, or npos.
  size_t closeOf(size_t open) const {
    const size_t close = text_.find(text_[open], open + 1);
    return close < end_ ? close : npos;
  }

  void take(std::string_view name, size_t at, bool apart,
            std::string_view value) {
    int kind = -1;
    DeclarationPart* part = nullptr;
    if (name == "version") {
      kind = 0;
      part = &declaration_.version;
    } else if (name == "encoding") {
      kind = 1;
      part = &declaration_.encoding;
    } else if (name == "standalone") {
      kind = 2;
      part = &declaration_.standalone;
    }
    if (part != nullptr && !part->given()) {
      part->at = at;
      part->value = value;
    }
    // Each in its place: version first, then the others in order, once.
    const bool valid = kind == 0   ? isVersion(value)
                       : kind == 1 ? isEncodingName(value)
                       : kind == 2 ? value == "yes" || value == "no"
                                   : false;
    if (!valid || !apart || kind < next_ || (next_ == 0 && kind != 0)) {
      ordered_ = false;
    }
    next_ = kind + 1;
  }

  std::string_view text_;
  size_t end_;
  XmlDeclaration& declaration_;
  bool stray_ = false;   // something that is no pseudo-attribute
  bool ordered_ = true;  // every one read so far valid, in its place
  int next_ = 0;         // the first kind that may come next
};

}  // namespace

XmlDeclaration readXmlDeclaration(std::string_view text) {
  XmlDeclaration declaration;
  constexpr std::string_view kOpen = "<?xml";
  if (text.compare(0, kOpen.size(), kOpen) != 0) return declaration;
  const size_t close = text.find("?>", 2);
  const size_t after = kOpen.size();
  if (after < text.size() && !isXmlBlank(text[after]) && close != after) {
    return declaration;  // a processing instruction such as <?xml-stylesheet
  }
  declaration.present = true;
  if (close != npos) declaration.end = close + 2;
  Reader reader(text, close == npos ? text.size() : close, declaration);
  const bool closed = reader.read(after);
  declaration.wellFormed = closed && close != npos && reader.wellFormed();
  return declaration;
}

}  // namespace tagsplice
