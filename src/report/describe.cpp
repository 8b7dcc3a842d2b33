/*
 * Turns the result of a run into text for the user; the functions build and return strings and
 * print nothing themselves. The describe functions start each line with the program name and end
 * it with a newline, while failureText and noteText return bare sentences that describe wraps. The
 * wording of a failure comes from reasonText. A failed outcome ends the text early: describe then
 * shows no notes or edits, whereas describeTransform has by then added the transform's notes.
 */
#include "run_report.h"

#include "reason_text.h"

#include <algorithm>
#include <cstdio>

namespace tagsplice {
namespace {

std::string at(const Position& position) { return positionText(position); }

std::string range(const EditDone& edit) {
  if (edit.from.line == edit.to.line) {
    return "line " + std::to_string(edit.from.line);
  }
  return "lines " + std::to_string(edit.from.line) + "-" +
         std::to_string(edit.to.line);
}

}  // namespace

std::string failureText(const RunReport& report) {
  std::string text;
  // With one path there is no edit to tell apart, and a file failure concerns the whole run, so
  // neither names an edit. The stored index counts from 0 and must be below the number of paths:
  // index 1 gives "edit 2 (".
  if (report.xpaths.size() > 1 &&
      report.outcome.reason != Reason::kFileFailed) {
    text += "edit " + std::to_string(report.outcome.edit + 1) + " (" +
            report.xpaths[report.outcome.edit] + "): ";
  }
  text += reasonText(report.outcome);
  if (report.outcome.hint.known()) {
    text += "; --strict finds it at " + at(report.outcome.hint);
  }
  return text;
}

// Each kind tested below returns; whatever is left is worded as the note about an element that is
// not a direct child. A new kind needs its own test before that last return.
std::string noteText(const WalkNote& note) {
  if (note.kind == WalkNote::Kind::kInComment) {
    return "note: the <" + note.name +
           " ...> edited stands inside a comment at " + at(note.comment) +
           "; --strict skips comments";
  }
  if (note.kind == WalkNote::Kind::kUnknownValues) {
    return "note: " +
           (note.edited == 1 ? std::string("one value ")
                             : std::to_string(note.edited) + " values ") +
           "the path " + note.name + " compares " +
           (note.edited == 1 ? "holds" : "hold") +
           " an entity declared in the DOCTYPE, which the tool does not "
           "read; no condition (= or !=) selected " +
           (note.edited == 1 ? "it" : "them");
  }
  if (note.kind == WalkNote::Kind::kNestedLeftOut) {
    return "note: left out " +
           (note.edited == 1 ? std::string("one match of ") + note.name +
                                   " that lies inside another"
                             : std::to_string(note.edited) + " matches of " +
                                   note.name + " that lie inside others") +
           " (--all takes matches that do not nest)";
  }
  // Here note.parent is what the new value undoes, and it may be empty. With 3 edited and 1 still
  // selected, the end reads "a second run would find 1 of the 3".
  if (note.kind == WalkNote::Kind::kNoLongerSelected) {
    return "note: after this edit " + note.name +
           " no longer selects what it edited" +
           (note.parent.empty()
                ? std::string()
                : " (the new value undoes " + note.parent + ")") +
           (note.stillSelected == 0
                ? std::string("; a second run would find nothing")
                : "; a second run would find " +
                      std::to_string(note.stillSelected) + " of the " +
                      std::to_string(note.edited));
  }
  return "note: the <" + note.name + " ...> edited at " + at(note.at) +
         " is not a direct child of <" + note.parent +
         ">; --strict takes only direct children";
}

std::string describe(const RunReport& report, std::string_view programName,
                     std::string_view file) {
  const std::string prefix =
      std::string(programName) + ": " + std::string(file) + ": ";
  std::string text;
  // Returning here keeps lines such as "replaced" out of the text of a failed run. With several
  // paths a second line makes clear that none of the edits was made, not just the one named.
  if (!report.outcome.ok()) {
    text = prefix + failureText(report) + "\n";
    if (report.xpaths.size() > 1) {
      text += prefix + "no edit was made\n";
    }
    return text;
  }
  for (const WalkNote& note : report.notes) {
    text += prefix + noteText(note) + "\n";
  }
  for (const EditDone& edit : report.edits) {
    // Kinds that edit something set a verb and go on to the shared line below. Kinds that did
    // nothing write their whole line and continue, which inside the switch moves on to the next
    // edit. A new kind must do one or the other, since a null verb must not reach the append.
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
  // keptAsIs is tested first, so a dry run that would change no byte is reported as unchanged. A
  // run that wrote the file adds no closing line.
  if (report.keptAsIs) {
    text += prefix + "unchanged: no edit changes a byte, not written\n";
  } else if (report.dryRun) {
    text += prefix + "not written (dry run)\n";
  }
  return text;
}

namespace {

// One line of a transform's note, after "TRANSFORM:L:C: ".
std::string transformNoteText(const TransformNote& note, bool dryRun) {
  const std::string step = note.verb + " " + note.xpath;
  switch (note.kind) {
    case TransformNote::Kind::kNoMatch:
      return "warning: " + step + ": the path selects nothing; nothing done";
    case TransformNote::Kind::kSeveralMatches:
      return "warning: " + step + ": the path selects " +
             std::to_string(note.count) + " elements; only the first is used";
    case TransformNote::Kind::kAttributeMissing:
      return "warning: " + step + ": attribute " + note.name +
             " is not on the transform's element; not set";
    case TransformNote::Kind::kApplied:
      if (note.count == 0) return step + ": nothing to change";
      return step + (dryRun ? ": would change " : ": changed ") +
             std::to_string(note.count) +
             (note.count == 1 ? " place" : " places");
    case TransformNote::Kind::kRepeats:
      return step +
             ": inserts again on every run (Insert does not check "
             "what stands there; InsertIfMissing does)";
    case TransformNote::Kind::kArgumentsIgnored:
      return "warning: " + step + ": " + note.verb +
             " takes no arguments; " + note.name + " is ignored";
    case TransformNote::Kind::kUnknownAttribute:
      // With an empty verb, step would begin with a bare space, so the path stands alone.
      return "warning: " + (note.verb.empty() ? note.xpath : step) + ": " +
             note.name +
             " is no attribute this tool knows (xdt:Transform, "
             "xdt:Locator); ignored";
  }
  return step;
}

}  // namespace

std::string describeTransform(const RunReport& report,
                              std::string_view programName,
                              std::string_view file, bool verbose) {
  const std::string program = std::string(programName) + ": ";
  const std::string transform = program + report.transformFile + ":";
  std::string text;
  for (const TransformNote& note : report.transformNotes) {
    // Warnings are shown in either mode, other notes only when verbose. The loop runs before the
    // outcome is looked at, so a failed run still shows its warnings.
    if (!note.warning() && !verbose) continue;
    text += transform + at(note.at) + ": " +
            transformNoteText(note, report.dryRun) + "\n";
  }
  if (!report.outcome.ok()) {
    // With a known position the line points into the transform file and adds the last path, if
    // there is one. Otherwise a whole file is named: the transform when that was the one not read,
    // else the document.
    if (report.transformAt.known()) {
      text += transform + at(report.transformAt) + ": error: ";
      if (!report.xpaths.empty()) text += report.xpaths.back() + ": ";
    } else {
      text +=
          program +
          (report.transformUnread ? report.transformFile : std::string(file)) +
          ": ";
    }
    text += reasonText(report.outcome) + "\n";
    if (verbose) text += program + std::string(file) + ": no change was made\n";
    return text;
  }
  // Without verbose a success yields just the warnings, or an empty string if there are none.
  if (!verbose) return text;
  const std::string prefix = program + std::string(file) + ": ";
  if (!report.changed || report.keptAsIs) {
    text += prefix + "unchanged: the transform changes no byte, not written\n";
  } else if (report.dryRun) {
    text += prefix + "not written (dry run)\n";
  } else {
    text += prefix + "transformed and written\n";
  }
  return text;
}

std::string describeWait(std::string_view programName, std::string_view file,
                         double seconds) {
  char amount[32];
  // %g drops trailing zeros: 10.0 gives "10" and 0.5 gives "0.5". With its six significant digits
  // the result fits in the buffer for any double.
  std::snprintf(amount, sizeof amount, "%g", seconds);
  return std::string(programName) + ": " + std::string(file) +
         ": another program holds a lock on it; waiting up to " + amount +
         " seconds\n";
}

}  // namespace tagsplice
