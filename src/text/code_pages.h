// The single-byte code pages the tool converts with its own tables
// (code_pages_table.cpp, generated from Python's codecs): windows-125x,
// iso-8859-x, koi8-r/u, us-ascii and a few DOS code pages.
#ifndef TAGSPLICE_TEXT_CODE_PAGES_H_
#define TAGSPLICE_TEXT_CODE_PAGES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tagsplice {

// One code page: the Unicode character of each byte 0x80-0xFF (0 where the
// byte stands for none); bytes below 0x80 are ASCII.
struct CodePageTable {
  unsigned codePage;
  uint16_t codes[128];
};

// The table of code page `codePage`, or nullptr when it has none (not a
// single-byte code page, or not one the tool knows).
const CodePageTable* singleByteCodePage(unsigned codePage);

// Appends `bytes` read in `table`'s code page to `out` as working text
// (UTF-8). A byte that stands for no character is kept as the lone
// surrogate U+DC00 + byte, so that encodeCodePage gives it back.
void decodeCodePage(const CodePageTable& table, std::string_view bytes,
                    std::string& out);

// The byte of character `code` in `table` (a kept byte's surrogate
// included); -1 when the code page cannot hold it.
int codePageByte(const CodePageTable& table, uint32_t code);

// Where, from `from` on, the first character of `text` (working text) that
// `table` cannot hold starts (also a byte that is no UTF-8); npos when none.
size_t firstUnencodable(const CodePageTable& table, std::string_view text,
                        size_t from = 0);

// Whether every character of `markup` (new content, as markup) that `table`
// cannot hold stands where a character reference means it: in text or a
// quoted attribute value; not in a name, comment, PI or CDATA section.
bool unencodableOnlyInValues(const CodePageTable& table,
                             std::string_view markup);

// Appends `text` (working text) in `table`'s code page to `out`. A
// character it cannot hold is written as "&#N;" when `references`, else the
// conversion fails (false, `out` unusable).
bool encodeCodePage(const CodePageTable& table, std::string_view text,
                    bool references, std::string& out);

}  // namespace tagsplice

#endif  // TAGSPLICE_TEXT_CODE_PAGES_H_
