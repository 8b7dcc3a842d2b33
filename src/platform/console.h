// Standard output and error for the entry point.
#ifndef TAGSPLICE_CONSOLE_H_
#define TAGSPLICE_CONSOLE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace tagsplice {

// Writes `text` (UTF-8 on Windows) to `stream` as text: on Windows each LF
// becomes CR LF, and a console is given the characters themselves. Returns
// whether all of it was written.
bool writeText(std::FILE* stream, std::string_view text);

// Writes a value read by --get (or a diff) to standard output exactly, with
// nothing added. On Windows a console is given the characters when `utf8`
// is set.
// Returns whether all of it was written.
bool writeValue(std::string_view value, bool utf8);

// Reads all of standard input as bytes into `bytes` (at most `limit` of
// them). Returns false when it cannot be read or holds more.
bool readStandardInput(std::string& bytes, size_t limit);

// A reader that goes away (a closed pipe), or a file size limit (ulimit -f)
// reached, makes writes fail instead of ending the process: the save then
// puts back what was there and says why.
void ignoreWriteSignals();

#ifdef _WIN32
// Returns `text` (UTF-16, lone surrogates included) as UTF-8 (WTF-8).
std::string toUtf8(const wchar_t* text);
#endif

}  // namespace tagsplice

#endif  // TAGSPLICE_CONSOLE_H_
