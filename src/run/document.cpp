/*
 * Holds one loaded file's text in a form the edits can work on and turns edited text back into the
 * file's bytes. open() picks one of three routes and the later calls follow it: a declared
 * single-byte code page decoded to UTF-8, other 8-bit text viewed in place, or UTF-16 turned into
 * UTF-8. A non-null table_ marks the first route, so convert() and the saves depend on open()
 * having run. Arguments go through convert() before saving, because it may set references_, which
 * encode() reads.
 */
#include "document.h"

#include "utf8.h"

namespace tagsplice {

const CodePageTable* Document::declaredTable() const {
  if (detected_.form != EncodingForm::kDeclared) return nullptr;
  return singleByteCodePage(codePageForName(detected_.declaredName));
}

Outcome Document::open(bool asUtf8) {
  if (asUtf8 && !isUtf16()) table_ = declaredTable();
  if (table_ != nullptr) {
    decodeCodePage(*table_, file_.text(), owned_);
    text_ = owned_;
    return Outcome::success();
  }
  if (!isUtf16()) {
    // No copy is made here: the working text views the file's own text, so its offsets are also
    // offsets in the file's text and splices need no mapping.
    text_ = file_.text();
    return Outcome::success();
  }
  std::string_view bytes = file_.bytes();
  if (!workingTextFromUtf16(bytes, bigEndian(), owned_)) {
    return Outcome::failure(Reason::kOddUtf16Length);
  }
  if (translate_) owned_ = crLfToLf(owned_);
  // The view is taken only once owned_ has its final content; changing owned_ later would leave
  // text_ dangling.
  text_ = owned_;
  return Outcome::success();
}

bool Document::unicode() {
  if (decoded() || isUtf16() || detected_.form == EncodingForm::kUtf8Bom) {
    return true;
  }
  if (detected_.form == EncodingForm::kDeclared) {
    return codePageForName(detected_.declaredName) == 65001;
  }
  return undeclaredIsUtf8();
}

Outcome Document::convert(const std::string& argument, Argument what,
                          std::string& buffer, std::string_view& out,
                          bool references) {
  if (decoded()) {
    return convertDecoded(argument, what, buffer, out, references);
  }
  out = argument;
  if (isUtf16()) {
    if (!isValidUtf8(argument)) {
      return Outcome::failure(Reason::kInvalidUtf8Argument,
                              ArgumentFacts{what, "", 0});
    }
    return Outcome::success();
  }
  if (!kUnicodeArguments || isAscii(argument)) return Outcome::success();
  if (!isValidUtf8(argument)) {
    return Outcome::failure(Reason::kInvalidUtf8Argument,
                            ArgumentFacts{what, "", 0});
  }
  // Code page 65001 is UTF-8. It stays the target for a document with a UTF-8 mark and for
  // undeclared bytes that are valid UTF-8, and the argument then passes unchanged.
  unsigned codePage = 65001;
  ArgumentFacts facts{what, "UTF-8", 0};
  if (detected_.form == EncodingForm::kDeclared) {
    facts.encoding = detected_.declaredName;
    codePage = codePageForName(detected_.declaredName);
  } else if (detected_.form == EncodingForm::kUndeclared &&
             !undeclaredIsUtf8()) {
    codePage = ansiCodePage();
    // An undeclared document has no encoding name to report, so the facts carry the code page
    // number instead.
    facts.encoding.clear();
    facts.codePage = codePage;
  }
  if (codePage == 65001) return Outcome::success();
  buffer.clear();
  // A code page of 0 fails here without an attempt to encode.
  if (codePage == 0 || !encodeInCodePage(codePage, argument, buffer)) {
    return Outcome::failure(Reason::kUnencodable, std::move(facts));
  }
  out = buffer;
  return Outcome::success();
}

Outcome Document::convertDecoded(const std::string& argument, Argument what,
                                 std::string& buffer, std::string_view& out,
                                 bool references) {
  out = argument;
  if (isAscii(argument)) return Outcome::success();
  if (!isValidUtf8(argument)) {
    if (kUnicodeArguments) {
      return Outcome::failure(Reason::kInvalidUtf8Argument,
                              ArgumentFacts{what, "", 0});
    }
    // Bytes already in the document's code page, as scripts gave them.
    buffer.clear();
    decodeCodePage(*table_, argument, buffer);
    out = buffer;
    return Outcome::success();
  }
  // When every character fits the code page, the argument stays UTF-8 like the working text;
  // encode() turns it into bytes on saving.
  if (firstUnencodable(*table_, argument) == std::string_view::npos) {
    return Outcome::success();
  }
  if (what == Argument::kPath || !references) {
    return Outcome::failure(Reason::kUnencodable,
                            ArgumentFacts{what, detected_.declaredName, 0});
  }
  // Set for the whole document and not cleared again, so each later encode() may write references.
  references_ = true;
  return Outcome::success();
}

Outcome Document::encode(std::string_view text, std::string& bytes) const {
  if (encodeCodePage(*table_, text, references_, bytes)) {
    return Outcome::success();
  }
  return Outcome::failure(
      Reason::kUnencodable,
      ArgumentFacts{Argument::kReplacementText, detected_.declaredName, 0});
}

Outcome Document::save(InputFile& file, std::string_view text) {
  if (decoded()) {
    std::string bytes;
    Outcome outcome = encode(text, bytes);
    if (!outcome.ok()) return outcome;
    return file.replaceSpan(0, bytes, file.text().size());
  }
  if (!isUtf16()) return file.replaceSpan(0, text, file.text().size());
  std::string bytes;
  // Puts back the CR LF line ends that open() turned into LF.
  const bool encoded =
      translate_ ? utf16FromWorkingText(lfToCrLf(text), bigEndian(), bytes)
                 : utf16FromWorkingText(text, bigEndian(), bytes);
  if (!encoded) return Outcome::fileFailed(FileStep::kWrite, 0);
  return file.replaceBytes(bytes);
}

Outcome Document::saveSplices(InputFile& file, std::string_view text,
                              const std::vector<Splice>& splices) {
  if (decoded()) {
    // One character of the working text is one byte of the file's text.
    std::vector<Splice> raw;
    // `at` is a byte offset in the working text and `done` the characters before it. Splices must
    // be in ascending order without overlap, or `splice.begin - at` would wrap around. In "éa", a
    // splice over "a" spans bytes 2 to 3 of the UTF-8 text but becomes 1 to 2 in the file.
    size_t at = 0, done = 0;
    for (const Splice& splice : splices) {
      done += countUtf8Characters(text.substr(at, splice.begin - at));
      const size_t begin = done;
      done += countUtf8Characters(
          text.substr(splice.begin, splice.end - splice.begin));
      std::string bytes;
      Outcome outcome = encode(splice.text, bytes);
      // Returning here leaves the file untouched, since replacements are made only after every
      // splice is encoded.
      if (!outcome.ok()) return outcome;
      raw.emplace_back(begin, done, std::move(bytes), splice.attribute);
      raw.back().valueOnly = splice.valueOnly;
      at = splice.end;
    }
    if (raw.size() == 1) {
      return file.replaceSpan(raw[0].begin, raw[0].text, raw[0].end);
    }
    return file.replaceSpans(raw);
  }
  if (!isUtf16()) {
    if (splices.size() == 1) {
      return file.replaceSpan(splices[0].begin, splices[0].text,
                              splices[0].end);
    }
    return file.replaceSpans(splices);
  }
  // Each CR dropped by open() shifts what follows, so offsets in the working text no longer lead
  // to file offsets by counting units.
  if (translate_) return save(file, applySplices(text, splices));
  std::vector<Splice> raw;
  // Here `done` counts 16-bit units, and doubling it gives bytes: in "éa", a splice over "a" at 2
  // to 3 becomes 2 to 4.
  size_t at = 0, done = 0;
  for (const Splice& splice : splices) {
    done += utf16Length(text.substr(at, splice.begin - at));
    const size_t begin = 2 * done;
    done += utf16Length(text.substr(splice.begin, splice.end - splice.begin));
    std::string encoded;
    if (!utf16FromWorkingText(splice.text, bigEndian(), encoded)) {
      return Outcome::fileFailed(FileStep::kWrite, 0);
    }
    raw.emplace_back(begin, 2 * done, std::move(encoded));
    at = splice.end;
  }
  return file.replaceSpans(raw);
}

bool Document::undeclaredIsUtf8() {
  // The answer is kept because unicode() and convert() may both ask, and each check reads all the
  // bytes.
  if (utf8State_ == 0) utf8State_ = isValidUtf8(file_.bytes()) ? 1 : 2;
  return utf8State_ == 1;
}

}  // namespace tagsplice
