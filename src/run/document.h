// The loaded file as the walk sees it: its encoding, the working text (a
// UTF-16 document as UTF-8, line ends read as LF where files are text), the
// arguments put into its encoding, and how the edited text is written back.
#ifndef TAGSPLICE_DOCUMENT_H_
#define TAGSPLICE_DOCUMENT_H_

#include <string>
#include <string_view>
#include <vector>

#include "code_pages.h"
#include "file_io.h"
#include "outcome.h"
#include "splice.h"
#include "text_encoding.h"

namespace tagsplice {

class Document {
 public:
  // `translate`: line ends are read as LF and written as CR LF (Windows,
  // but for the strict walk, which reads them itself). `file` must outlive
  // the document.
  Document(const InputFile& file, bool translate)
      : file_(file),
        detected_(detectEncoding(file.bytes())),
        translate_(translate) {}

  // The table of the single-byte code page the document declares, or
  // nullptr (not declared, or not one the tool converts itself).
  const CodePageTable* declaredTable() const;

  // Makes the working text. Fails for a UTF-16 document of odd length.
  // `asUtf8`: a document declaring a single-byte code page is read into
  // UTF-8 (and its edits written back in that code page).
  Outcome open(bool asUtf8 = false);

  // Whether the working text is the document read from its code page.
  bool decoded() const { return table_ != nullptr; }

  // The working text; empty before open().
  std::string_view text() const { return text_; }
  bool isUtf16() const {
    return detected_.form == EncodingForm::kUtf16Le ||
           detected_.form == EncodingForm::kUtf16Be;
  }
  bool bigEndian() const { return detected_.form == EncodingForm::kUtf16Be; }

  // Whether columns count characters (UTF-8 and UTF-16 documents); reads
  // the whole file once to tell UTF-8 apart.
  bool unicode();

  // Puts one argument (`what` says which, for the report) into the working
  // text's encoding: UTF-8 for UTF-16 and decoded() documents (an argument
  // that is no UTF-8 read as bytes in the code page); bytes as given for
  // other 8-bit documents where arguments are bytes; otherwise the
  // document's encoding. `references`: a character the code page cannot
  // hold is written as a reference when saved (else the argument fails).
  // `out` views `argument` itself, or `buffer` when converted.
  Outcome convert(const std::string& argument, Argument what,
                  std::string& buffer, std::string_view& out,
                  bool references = false);

  // decoded(): appends `text` (working text) in the document's code page to
  // `bytes`; fails (kUnencodable) at a character it cannot hold.
  Outcome encode(std::string_view text, std::string& bytes) const;

  // Writes `text` (the whole new working text) back over `file`.
  Outcome save(InputFile& file, std::string_view text);

  // Writes `splices` (over the working text `text`) into `file`: for a
  // UTF-16 document each becomes a splice of the file's own bytes, with only
  // its new text encoded, so the document is never encoded whole. Where line
  // ends are translated (Windows) the whole text is encoded as save() does.
  Outcome saveSplices(InputFile& file, std::string_view text,
                      const std::vector<Splice>& splices);

 private:
  bool undeclaredIsUtf8();
  Outcome convertDecoded(const std::string& argument, Argument what,
                         std::string& buffer, std::string_view& out,
                         bool references);

  const InputFile& file_;
  DetectedEncoding detected_;
  bool translate_;
  std::string owned_;
  std::string_view text_;
  int utf8State_ = 0;  // 0 not known, 1 valid UTF-8, 2 not
  const CodePageTable* table_ = nullptr;  // decoded(): the code page
  bool references_ = false;  // saving writes what it cannot hold as "&#N;"
};

}  // namespace tagsplice

#endif  // TAGSPLICE_DOCUMENT_H_
