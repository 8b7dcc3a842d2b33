#include "run_report.h"

#include "file_io.h"

#include <algorithm>
#include <cstdio>

namespace tagsplice {
namespace {

std::string at(const Position& position) {
  return std::to_string(position.line) + ":" + std::to_string(position.column);
}

const char* stepText(FileStep step) {
  switch (step) {
    case FileStep::kNone:
      return "failed";
    case FileStep::kOpen:
      return "cannot open it";
    case FileStep::kNotRegular:
      return "it is not a regular file";
    case FileStep::kRead:
      return "reading it failed";
    case FileStep::kLock:
      return "waiting for another run on it failed";
    case FileStep::kChanged:
      return "another program changed or replaced it during the run";
    case FileStep::kOpenForWriting:
      return "it may not be written";
    case FileStep::kCreate:
      return "making the new file beside it failed";
    case FileStep::kWrite:
      return "writing the new content failed";
    case FileStep::kMetadata:
      return "giving the new file the original's owner, mode or attributes "
             "failed";
    case FileStep::kSync:
      return "flushing the new content to the disk failed";
    case FileStep::kReplace:
      return "putting the new file in its place failed";
    case FileStep::kReserve:
      return "reserving space for the rewrite failed";
    case FileStep::kTruncate:
      return "cutting the rewritten file to length failed";
    case FileStep::kTooLarge:
      return "the result is too large";
    case FileStep::kLockHeld:
      return "another program holds a lock on it";
    case FileStep::kForeignLink:
      return "it is reached through a symlink owned by another user (neither "
             "you nor the owner of its folder), which is not followed";
  }
  return "failed";
}

bool isLoadStep(FileStep step) {
  return step == FileStep::kOpen || step == FileStep::kNotRegular ||
         step == FileStep::kRead || step == FileStep::kLock ||
         step == FileStep::kLockHeld || step == FileStep::kForeignLink;
}

// "12 property elements there, none with name x".
std::string namedCount(const Outcome& o, const char* where) {
  const std::string name = o.element.empty() ? "" : o.element + " ";
  if (o.count == 0) return "no " + name + "element " + where;
  std::string text = o.count == 1
                         ? "one " + name + "element " + where + ", not with "
                         : std::to_string(o.count) + " " + name + "elements " +
                               where + ", none with ";
  return text + o.selector;
}

std::string noMatchText(const Outcome& o) {
  const std::string& step = o.subject;
  if (o.parent.empty() && !o.below) {
    if (o.element.empty()) {
      return "nothing matches " + step + ": the document has no element";
    }
    const std::string name = step.substr(1, step.find('[') - 1);
    if (name != o.element || o.selector.empty()) {
      return "nothing matches " + step + ": the document element is <" +
             o.element + ">";
    }
    return "nothing matches " + step + ": the document element <" + o.element +
           "> is not one with " + o.selector;
  }
  if (o.parent.empty()) {
    return "nothing matches //" + step + "; " +
           namedCount(o, "in the document");
  }
  std::string place = o.within > 1 ? std::to_string(o.within) +
                                         " elements, the first at " + at(o.at)
                                   : "at " + at(o.at);
  return "nothing matches " + step + (o.below ? " below " : " inside ") +
         o.parent + " (" + place + "); " + namedCount(o, "there");
}

std::string reasonText(const Outcome& o) {
  const std::string& name = o.subject;
  switch (o.reason) {
    case Reason::kOk:
      return "ok";
    case Reason::kNoElements:
      return "the path has no elements";
    case Reason::kAttributeNotLast:
      return "the attribute piece @" + name +
             " must be the last piece of the path, after an element";
    case Reason::kOpenTagMissing:
      if (!o.selector.empty()) {
        return "element " + name + "[@" + o.selector + "] not found: no <" +
               name + " ...> with " + o.selector +
               (o.from.known() ? " after " + at(o.from) : std::string());
      }
      if (o.from.known()) {
        return "element " + name + " not found: no <" + name + "> nor <" +
               name + " ...> after " + at(o.from);
      }
      return "element " + name + " not found: no <" + name + "> nor <" + name +
             " ...>";
    case Reason::kCloseTagMissing:
      return "element " + name + " not found: no </" + name + ">" +
             (o.from.known() ? " after " + at(o.from) : std::string());
    case Reason::kOpenTagOutside:
    case Reason::kCloseTagOutside: {
      const bool open = o.reason == Reason::kOpenTagOutside;
      std::string text = "element " + name + " is misplaced: its first " +
                         (open ? "opening" : "closing") + " tag, at " +
                         at(o.at) + ", is not inside the content of " +
                         o.parent + " (from " + at(o.from) + " to " + at(o.to) +
                         ")";
      return text + "; only the first <" + (open ? "" : "/") + name +
             (open ? "> (or <" + name + " ...>)" : std::string(">")) +
             " counts";
    }
    case Reason::kInsideEmptyElement:
      return "element " + name + " cannot be inside " + o.parent +
             ", an empty-element tag at " + at(o.at);
    case Reason::kEmptyElementTag:
      return "the final element " + name + " is an empty-element tag (<" +
             name + " .../>) at " + at(o.at) + ": it has no content to replace";
    case Reason::kTagNeverEnds:
      return "the opening tag of " + name + " at " + at(o.at) +
             " never ends (no '>')";
    case Reason::kCloseBeforeContent:
      return "the first closing tag </" + name + ">, at " + at(o.at) +
             ", comes before the content of " + name + " (at " + at(o.from) +
             ")";
    case Reason::kAttributeMissing:
      return "attribute " + name + " not found in the opening tag of " +
             o.parent + " at " + at(o.at) + " (nothing is added)";
    case Reason::kAttributeUnquoted:
      return "the value of attribute " + name + " at " + at(o.at) +
             " is not quoted";
    case Reason::kQuoteInReplacement:
      return std::string("the replacement text holds the quote ") + o.quote +
             " that delimits attribute " + name + " at " + at(o.at) +
             ": it would end the value early";
    case Reason::kUnencodable:
      return "the " + name +
             " holds a character that the document's encoding (" + o.encoding +
             ") cannot hold";
    case Reason::kInvalidUtf8Argument:
      return "the " + name +
             " is not valid UTF-8, which a UTF-16 document needs";
    case Reason::kOddUtf16Length:
      return "the document is UTF-16 but has an odd number of bytes";
    case Reason::kUnterminated:
      return "the " + name + " at " + at(o.at) + " never ends";
    case Reason::kStrayMarkup:
      return "the '<' at " + at(o.at) +
             " starts no tag, comment or other markup";
    case Reason::kMismatchedClose:
      return "the closing tag </" + name + "> at " + at(o.at) +
             " does not close <" + o.parent + "> opened at " + at(o.from);
    case Reason::kStrayClose:
      return "the closing tag </" + name + "> at " + at(o.at) +
             " closes no element";
    case Reason::kUnclosed:
      return "element " + name + " opened at " + at(o.at) + " is never closed";
    case Reason::kPathSyntax:
      return "the path is not valid at column " + std::to_string(o.count) +
             ": " + name;
    case Reason::kNoMatch:
      return noMatchText(o);
    case Reason::kAmbiguous:
      return "the path matches " + std::to_string(o.count) +
             " elements (the first two at " + at(o.at) + " and " + at(o.from) +
             "); add a condition or [1], or give --all";
    case Reason::kNestedTargets:
      return "the matches at " + at(o.at) + " and " + at(o.from) +
             " lie one inside the other";
    case Reason::kCannotCreate:
      return "cannot make " + name + ": " + o.selector;
    case Reason::kNotWellFormed:
      return "the document is not well-formed XML at " + at(o.at) + ": " +
             name;
    case Reason::kUnsafeText:
      return "the new text would break the document: " + name + " " +
             o.parent + (o.selector.empty() ? "" : "; " + o.selector);
    case Reason::kRootDelete:
      return "the path selects the document element, which cannot be "
             "deleted (a document must keep one)";
    case Reason::kUnsettled: {
      std::string text = "the edit would not settle: ";
      if (!name.empty()) {
        text += "the new value undoes the path's own condition " + name + "; ";
      }
      return text + "afterwards the path finds " + std::to_string(o.count) +
             (o.count == 1 ? " element" : " elements") +
             " with the new value where " + std::to_string(o.within) +
             (o.within == 1 ? " was" : " were") +
             " edited, so a second run would change the file again; nothing "
             "is written";
    }
    case Reason::kUnsupportedInput:
      return "standard input holds " + name +
             ", which -i - does not read; give the file with -i FILE";
    case Reason::kFileFailed:
      break;
  }
  std::string text = stepText(o.step);
  if (o.error != 0) text += ": " + systemErrorText(o.error);
  if (isLoadStep(o.step)) return text;
  if (!o.inPlace) return "cannot save: " + text + "; the file is unchanged";
  return "cannot save (rewriting in place): " + text +
         (o.restored ? "; the original bytes were put back"
                     : "; the original bytes could not all be put back");
}

std::string range(const EditDone& edit) {
  if (edit.from.line == edit.to.line) {
    return "line " + std::to_string(edit.from.line);
  }
  return "lines " + std::to_string(edit.from.line) + "-" +
         std::to_string(edit.to.line);
}

}  // namespace

std::string describe(const RunReport& report, std::string_view programName,
                     std::string_view file) {
  const std::string prefix =
      std::string(programName) + ": " + std::string(file) + ": ";
  std::string text;
  if (!report.outcome.ok()) {
    text = prefix;
    if (report.xpaths.size() > 1 &&
        report.outcome.reason != Reason::kFileFailed) {
      text += "edit " + std::to_string(report.outcome.edit + 1) + " (" +
              report.xpaths[report.outcome.edit] + "): ";
    }
    text += reasonText(report.outcome);
    if (report.outcome.hint.known()) {
      text += "; --strict finds it at " + at(report.outcome.hint);
    }
    text += "\n";
    if (report.xpaths.size() > 1) {
      text += prefix + "no edit was made\n";
    }
    return text;
  }
  for (const WalkNote& note : report.notes) {
    if (note.kind == WalkNote::Kind::kInComment) {
      text += prefix + "note: the <" + note.name +
              " ...> edited stands inside a comment at " + at(note.comment) +
              "; --strict skips comments\n";
    } else if (note.kind == WalkNote::Kind::kNoLongerSelected) {
      text += prefix + "note: after this edit " + note.name +
              " no longer selects what it edited" +
              (note.parent.empty()
                   ? std::string()
                   : " (the new value undoes " + note.parent + ")") +
              (note.stillSelected == 0
                   ? std::string("; a second run would find nothing\n")
                   : "; a second run would find " +
                         std::to_string(note.stillSelected) + " of the " +
                         std::to_string(note.edited) + "\n");
    } else {
      text += prefix + "note: the <" + note.name + " ...> edited at " +
              at(note.at) + " is not a direct child of <" + note.parent +
              ">; --strict takes only direct children\n";
    }
  }
  for (const EditDone& edit : report.edits) {
    const char* verb = nullptr;
    switch (edit.kind) {
      case EditDone::Kind::kReplace:
        verb = report.dryRun ? "would replace " : "replaced ";
        break;
      case EditDone::Kind::kDelete:
        verb = report.dryRun ? "would delete " : "deleted ";
        break;
      case EditDone::Kind::kCreate:
        verb = report.dryRun ? "would make " : "made ";
        break;
      case EditDone::Kind::kNothingToDelete:
        text += prefix + "nothing to delete at " + edit.xpath + "\n";
        continue;
      case EditDone::Kind::kInsert:
        verb = report.dryRun ? "would add elements at " : "added elements at ";
        break;
      case EditDone::Kind::kAlreadyThere:
        text += prefix + "nothing done: the elements stand at " + edit.xpath +
                " already\n";
        continue;
      case EditDone::Kind::kNothingSelected:
        text += prefix + "nothing done: " + edit.xpath +
                " selects nothing (--ignore-missing)\n";
        continue;
    }
    text += prefix + verb;
    if (edit.kind == EditDone::Kind::kReplace) {
      text += edit.attribute ? "the value at " : "the content of ";
    }
    text += edit.xpath + ", " + range(edit) + "\n";
  }
  if (report.keptAsIs) {
    text += prefix + "unchanged: no edit changes a byte, not written\n";
  } else if (report.dryRun) {
    text += prefix + "not written (dry run)\n";
  }
  return text;
}

std::string describeWait(std::string_view programName, std::string_view file,
                         double seconds) {
  char amount[32];
  std::snprintf(amount, sizeof amount, "%g", seconds);
  return std::string(programName) + ": " + std::string(file) +
         ": another program holds a lock on it; waiting up to " + amount +
         " seconds\n";
}

}  // namespace tagsplice
