/*
 * Builds the JSON text by appending to one string from left to right, with no tree in between.
 * runJson writes the outer object and calls appendEdit for each edit and appendError for the
 * failure; these in turn use the small append helpers. Each of those helpers starts with a comma,
 * so an object's first member has to be written by hand before one is called. Values that come
 * from the run pass through appendJsonString, while member names are appended as they stand.
 */
#include "run_json.h"

#include "match_report.h"

namespace tagsplice {
namespace {

// The three kinds that change nothing share one word here; nothingName tells them apart in "why".
const char* actionName(EditDone::Kind kind) {
  switch (kind) {
    case EditDone::Kind::kReplace:
      return "replace";
    case EditDone::Kind::kDelete:
      return "delete";
    case EditDone::Kind::kCreate:
      return "create";
    case EditDone::Kind::kInsert:
      return "insert";
    case EditDone::Kind::kNothingToDelete:
    case EditDone::Kind::kNothingSelected:
    case EditDone::Kind::kAlreadyThere:
      return "nothing";
  }
  // Reached only by a value that is none of the enumerators above. With no default in the switch,
  // a compiler that warns of unhandled enumerators can point out a new kind.
  return "nothing";
}

// Why an edit did nothing; nullptr for one that did something.
const char* nothingName(EditDone::Kind kind) {
  switch (kind) {
    case EditDone::Kind::kNothingToDelete:
      return "nothing_to_delete";
    case EditDone::Kind::kNothingSelected:
      return "nothing_selected";
    case EditDone::Kind::kAlreadyThere:
      return "already_there";
    // A new kind that does nothing needs its own case above, or it falls in here and its edit is
    // printed without "why".
    default:
      return nullptr;
  }
}

// `name` is not escaped, so it must hold no quote, backslash or control character. For "ok" and
// true this adds `, "ok": true`.
void appendBool(const char* name, bool value, std::string& out) {
  out += ", \"";
  out += name;
  out += value ? "\": true" : "\": false";
}

// With `known` false the member stays but holds null, and `value` is ignored, so a caller may pass
// a meaningless number then.
void appendNumber(const char* name, size_t value, bool known,
                  std::string& out) {
  out += ", \"";
  out += name;
  out += "\": ";
  out += known ? std::to_string(value) : std::string("null");
}

void appendString(const char* name, std::string_view value, std::string& out) {
  out += ", \"";
  out += name;
  out += "\": ";
  appendJsonString(value, out);
}

void appendEdit(const EditDone& edit, std::string& out) {
  out += "{\"path\": ";
  appendJsonString(edit.xpath, out);
  appendString("action", actionName(edit.kind), out);
  if (const char* why = nothingName(edit.kind)) appendString("why", why, out);
  appendBool("attribute", edit.attribute, out);
  // What a create or an insert makes is placed by its lines alone.
  const bool placed = edit.from.known() && edit.from.line > 0;
  const bool made = edit.kind == EditDone::Kind::kCreate ||
                    edit.kind == EditDone::Kind::kInsert;
  appendNumber("line", edit.from.line, placed, out);
  appendNumber("column", edit.from.column, placed && !made, out);
  // The end needs a line of its own: a placed start with `to.line` 0 gives null here.
  appendNumber("end_line", edit.to.line, placed && edit.to.line > 0, out);
  // The flags decide, not the text, so an empty old or new value still appears as "".
  if (edit.hasOld) appendString("old", edit.oldValue, out);
  if (edit.hasNew) appendString("new", edit.newValue, out);
  out += "}";
}

// The place a failure names first.
const Position& firstPlace(const Outcome& outcome) {
  // `to` is the last resort and is returned even when it is not known, so the caller has to test
  // the result. The reference points into `outcome`.
  if (outcome.at.known()) return outcome.at;
  if (outcome.from.known()) return outcome.from;
  return outcome.to;
}

// Writes "error" in either case: null for success, otherwise an object.
void appendError(const RunReport& report, std::string& out) {
  const Outcome& outcome = report.outcome;
  out += ", \"error\": ";
  if (outcome.ok()) {
    out += "null";
    return;
  }
  out += "{\"kind\": ";
  appendJsonString(reasonName(outcome.reason), out);
  if (const FileFacts* file = outcome.get<FileFacts>()) {
    appendString("step", fileStepName(file->step), out);
  }
  appendString("text", failureText(report), out);
  const Position& place = firstPlace(outcome);
  const bool placed = place.known() && place.line > 0;
  appendNumber("line", place.line, placed, out);
  appendNumber("column", place.column, placed, out);
  // A file failure belongs to no edit. The bound check also guards the indexing of `xpaths` below.
  const bool ofEdit = outcome.reason != Reason::kFileFailed &&
                      outcome.edit < report.xpaths.size();
  // Edits are counted from 1 here: index 0 is printed as 1.
  appendNumber("edit", outcome.edit + 1, ofEdit, out);
  out += ", \"path\": ";
  if (ofEdit) {
    appendJsonString(report.xpaths[outcome.edit], out);
  } else {
    out += "null";
  }
  out += "}";
}

}  // namespace

std::string runJson(const RunReport& report, std::string_view file,
                    const std::string* document) {
  std::string out = "{\"file\": ";
  appendJsonString(file, out);
  // A --transform run names its transform: a failure may be the
  // transform's own (its place then in the text of -v).
  if (!report.transformFile.empty()) {
    appendString("transform", report.transformFile, out);
  }
  appendBool("ok", report.outcome.ok(), out);
  // A failed run reports false here even if `changed` was set before it failed.
  appendBool("changed", report.outcome.ok() && report.changed, out);
  appendBool("written", report.wroteFile, out);
  appendBool("dry_run", report.dryRun, out);
  out += ", \"edits\": [";
  for (size_t k = 0; k < report.edits.size(); ++k) {
    // appendEdit starts with a brace and not a comma, so the separator is added here, before all
    // but the first.
    if (k > 0) out += ", ";
    appendEdit(report.edits[k], out);
  }
  out += "], \"notes\": [";
  for (size_t k = 0; k < report.notes.size(); ++k) {
    if (k > 0) out += ", ";
    appendJsonString(noteText(report.notes[k]), out);
  }
  out += "]";
  if (report.counted) appendNumber("count", report.count, true, out);
  // An empty diff that was asked for is printed as "", which differs from the member being absent.
  if (report.outcome.ok() && report.diffAsked) {
    appendString("diff", report.diff, out);
  }
  if (document != nullptr) appendString("document", *document, out);
  appendError(report, out);
  out += "}\n";
  return out;
}

// clang-format off
const char* reasonName(Reason reason) {
  // Programs that read the output may compare these words, so changing one breaks them. A new
  // Reason needs a case here, or it is printed as "unknown".
  switch (reason) {
    case Reason::kOk: return "ok";
    case Reason::kNoElements: return "no_elements";
    case Reason::kAttributeNotLast: return "attribute_not_last";
    case Reason::kOpenTagMissing: return "open_tag_missing";
    case Reason::kCloseTagMissing: return "close_tag_missing";
    case Reason::kOpenTagOutside: return "open_tag_outside";
    case Reason::kCloseTagOutside: return "close_tag_outside";
    case Reason::kInsideEmptyElement: return "inside_empty_element";
    case Reason::kEmptyElementTag: return "empty_element_tag";
    case Reason::kTagNeverEnds: return "tag_never_ends";
    case Reason::kCloseBeforeContent: return "close_before_content";
    case Reason::kAttributeMissing: return "attribute_missing";
    case Reason::kAttributeUnquoted: return "attribute_unquoted";
    case Reason::kQuoteInReplacement: return "quote_in_replacement";
    case Reason::kUnencodable: return "unencodable";
    case Reason::kInvalidUtf8Argument: return "invalid_utf8_argument";
    case Reason::kOddUtf16Length: return "odd_utf16_length";
    case Reason::kFileFailed: return "file_failed";
    case Reason::kUnterminated: return "unterminated";
    case Reason::kStrayMarkup: return "stray_markup";
    case Reason::kMismatchedClose: return "mismatched_close";
    case Reason::kStrayClose: return "stray_close";
    case Reason::kUnclosed: return "unclosed";
    case Reason::kPathSyntax: return "path_syntax";
    case Reason::kNoMatch: return "no_match";
    case Reason::kAmbiguous: return "ambiguous";
    case Reason::kNestedTargets: return "nested_targets";
    case Reason::kCannotCreate: return "cannot_create";
    case Reason::kNotWellFormed: return "not_well_formed";
    case Reason::kUnsafeText: return "unsafe_text";
    case Reason::kRootDelete: return "root_delete";
    case Reason::kUnsettled: return "unsettled";
    case Reason::kUnsupportedInput: return "unsupported_input";
    case Reason::kNamespaceBinding: return "namespace_binding";
    case Reason::kTransform: return "transform";
    case Reason::kDeclarationInUse: return "declaration_in_use";
  }
  return "unknown";
}

// Used for the "step" member, which appendError adds only when the outcome carries FileFacts. Like
// the other names, these are string literals, so the pointer stays valid for good.
const char* fileStepName(FileStep step) {
  switch (step) {
    case FileStep::kNone: return "none";
    case FileStep::kOpen: return "open";
    case FileStep::kNotRegular: return "not_regular";
    case FileStep::kRead: return "read";
    case FileStep::kLock: return "lock";
    case FileStep::kChanged: return "changed";
    case FileStep::kOpenForWriting: return "open_for_writing";
    case FileStep::kCreate: return "create";
    case FileStep::kWrite: return "write";
    case FileStep::kMetadata: return "metadata";
    case FileStep::kSync: return "sync";
    case FileStep::kReplace: return "replace";
    case FileStep::kReserve: return "reserve";
    case FileStep::kTruncate: return "truncate";
    case FileStep::kTooLarge: return "too_large";
    case FileStep::kLockHeld: return "lock_held";
    case FileStep::kForeignLink: return "foreign_link";
    case FileStep::kSetGroupId: return "set_group_id";
  }
  return "unknown";
}
// clang-format on

}  // namespace tagsplice
