// Why a run ended as it did: a small value made where the failure is met
// (the walk, the encoding layer, the file system seam) and turned into text
// in one place, the report's describe(), for the entry point to print.
#ifndef TAGSPLICE_OUTCOME_H_
#define TAGSPLICE_OUTCOME_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace tagsplice {

// A place in the document: a byte offset of the working text, and the
// 1-based line and column it stands at in the file (filled by locate()).
struct Position {
  size_t offset = std::string_view::npos;
  size_t line = 0;
  size_t column = 0;
  bool known() const { return offset != std::string_view::npos; }
};

// A position known only by its offset (line and column not yet located).
inline Position offsetAt(size_t offset) {
  Position position;
  position.offset = offset;
  return position;
}

// The step of loading or saving that failed.
enum class FileStep {
  kNone,
  kOpen,            // opening the file to read it
  kNotRegular,      // it is a folder, a device, a pipe...
  kRead,            // reading it
  kLock,            // taking turns with other runs
  kChanged,         // it was truncated, replaced or swapped by another program
  kOpenForWriting,  // the user may not write it (or it is marked read-only)
  kCreate,          // making the new file beside it
  kWrite,           // writing the new content
  kMetadata,        // giving the new file the original's owner, mode, ACL...
  kSync,            // flushing it to the disk
  kReplace,         // putting the new file in the original's place
  kReserve,         // reserving the space an in-place rewrite needs
  kTruncate,        // cutting the rewritten file to its new length
  kTooLarge,        // the result would not fit in memory or the file system
  kLockHeld,        // another program held a lock on it for the whole wait
  kForeignLink,     // a symlink on the way belongs to another user
  kSetGroupId,      // in place, a write would clear the set-group-id bit
};

enum class Reason {
  kOk,
  kNoElements,           // the path names no element
  kAttributeNotLast,     // "@attr" is not the final piece, or the only one
  kOpenTagMissing,       // subject: element; selector: no tag with the value
  kCloseTagMissing,      // subject: element
  kOpenTagOutside,       // at: the first opening tag; from/to: parent content
  kCloseTagOutside,      // at: the first closing tag; from/to: parent content
  kInsideEmptyElement,   // the previous element is an empty-element tag
  kEmptyElementTag,      // at: the final opening tag ends in "/>"
  kTagNeverEnds,         // at: the final opening tag has no '>'
  kCloseBeforeContent,   // at: closing tag; from: where the content starts
  kAttributeMissing,     // subject: attribute; at: the element's tag
  kAttributeUnquoted,    // subject: attribute; at: its value
  kQuoteInReplacement,   // subject: attribute; the quote is in `quote`
  kUnencodable,          // subject: which argument; encoding: the document's
  kInvalidUtf8Argument,  // subject: which argument (UTF-16 documents)
  kOddUtf16Length,       // a UTF-16 document with an odd number of bytes
  kFileFailed,           // step, error; restored for the in-place rewrite
  // Strict reading:
  kUnterminated,      // subject: what never ends; at: where it starts
  kStrayMarkup,       // at: a '<' that starts no markup
  kMismatchedClose,   // subject: closing name; parent: open one (from)
  kStrayClose,        // subject: closing name with no element open
  kUnclosed,          // subject: element; at: its opening tag
  kPathSyntax,        // subject: what is wrong; count: column
  kNoMatch,           // subject: step matching nothing; parent: deepest
  kAmbiguous,         // count: matches; at, from: the first two
  kNestedTargets,     // at: the outer match; from: the inner one
  kCannotCreate,      // subject: the step; selector: why
  kNotWellFormed,     // subject: which rule of XML is broken; at: where
  kUnsafeText,        // subject: the character; parent: where it would go
  kRootDelete,        // the path selects the document element
  kUnsettled,         // subject: a condition the edit undoes; count of `within`
  kUnsupportedInput,  // subject: what standard input holds that is not read
};

struct Outcome {
  Reason reason = Reason::kOk;
  std::string subject;   // the element, attribute or argument concerned
  std::string parent;    // the element it had to be inside (or belong to)
  std::string selector;  // for a selector piece: "attr=value"
  std::string encoding;  // the document's encoding, for kUnencodable
  char quote = '\0';
  Position at, from, to;
  FileStep step = FileStep::kNone;
  int error = 0;         // the system's error number, 0 when none
  bool inPlace = false;  // the failure met the in-place rewrite
  bool restored = true;  // in place: the original bytes are back
  size_t edit = 0;       // which edit of the run (0 for the first)
  size_t count = 0;      // kAmbiguous: how many; kPathSyntax: column
  // kNoMatch: the elements the deepest step that matched selects (`within`)
  // and the name of the missing step (`element`; for a first step, the
  // document element the file has), and whether the step is "//" (`below`).
  std::string element;
  size_t within = 0;
  bool below = false;
  Position hint;  // the plain walk failed where --strict finds one element

  bool ok() const { return reason == Reason::kOk; }
  static Outcome success() { return Outcome(); }
  static Outcome failure(Reason reason, std::string subject) {
    Outcome outcome;
    outcome.reason = reason;
    outcome.subject = std::move(subject);
    return outcome;
  }
  static Outcome fileFailed(FileStep step, int error) {
    Outcome outcome;
    outcome.reason = Reason::kFileFailed;
    outcome.step = step;
    outcome.error = error;
    return outcome;
  }
};

// Fills line and column of every known position of `outcome` from
// `document` (columns count characters when `unicode`, bytes otherwise).
void locate(std::string_view document, bool unicode, Outcome& outcome);
void locate(std::string_view document, bool unicode, Position& position);

}  // namespace tagsplice

#endif  // TAGSPLICE_OUTCOME_H_
