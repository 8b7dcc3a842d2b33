// The run as a pipeline: bind every path once, load and decode the file,
// put the arguments into its encoding, plan and compose the edits, save,
// and fill the report. -v only adds to the report.
#include "edit_run.h"

#include <cstdlib>

#include "compose.h"
#include "document.h"
#include "file_io.h"
#include "match_report.h"
#include "text_encoding.h"
#include "unified_diff.h"

namespace tagsplice {
namespace {

EditSettings settingsOf(const Options& options) {
  EditSettings settings;
  settings.strict = options.strict;
  // --json reports what -v does, and each edit's values.
  settings.verbose = options.verbose || options.json;
  settings.values = options.json;
  // A failure that is said without -v still names the reason's places.
  settings.explain = options.saysWhy();
  settings.get = options.get;
  settings.escape = options.escape;
  settings.all = options.all;
  settings.count = options.count;
  settings.json = options.json;
  settings.ignoreMissing = options.ignoreMissing;
  settings.create = options.create;
  return settings;
}

// The edits of a run, in order: -x/-t first, then each -s and --delete.
std::vector<EditRequest> editsOf(const Options& options) {
  std::vector<EditRequest> edits;
  if (options.get || !options.xpath.empty() || options.moreEdits.empty()) {
    edits.push_back({options.xpath, options.replacementText});
  }
  if (!options.get) {
    edits.insert(edits.end(), options.moreEdits.begin(),
                 options.moreEdits.end());
  }
  return edits;
}

// Every path of a strict run, read once with the run's --ns bindings.
struct RunPaths {
  Bindings bindings;
  Outcome bindingsRead;
  std::vector<BoundPath> paths;
};

// Reads the --ns bindings of `options` and, for a strict run, each path of
// `asks` into `paths`, pointing each ask at its own. Returns the first path
// that does not read (with the edit it belongs to); that edit's planner
// says the same when the run reaches it.
Outcome bindPaths(const Options& options, std::vector<EditAsk>& asks,
                  RunPaths& paths) {
  paths.bindingsRead = bindingsOf(options.namespaces, paths.bindings);
  if (!options.strict) return Outcome::success();
  paths.paths.resize(asks.size());
  Outcome first = Outcome::success();
  for (size_t k = 0; k < asks.size(); ++k) {
    Outcome read = bindPath(asks[k].xpath, paths.bindings, paths.bindingsRead,
                            paths.paths[k]);
    asks[k].path = &paths.paths[k];
    if (!read.ok() && first.ok()) {
      first = read;
      first.edit = k;
    }
  }
  return first;
}

// What the edits of `edits` ask, each viewing its own strings.
std::vector<EditAsk> asksOf(const std::vector<EditRequest>& edits) {
  std::vector<EditAsk> asks;
  for (const EditRequest& edit : edits) {
    asks.push_back({edit.xpath, edit.replacementText, edit.remove, edit.insert,
                    edit.create});
  }
  return asks;
}

// Whether a document declaring a single-byte code page is read into UTF-8:
// the run prints what it reads (--get, --json), or an argument is text to
// put into the code page (not ASCII, and UTF-8 where arguments are bytes).
bool readsAsUtf8(const Options& options,
                 const std::vector<EditRequest>& edits) {
  if (options.get || options.json) return true;
  auto converted = [](const std::string& argument) {
    return !isAscii(argument) && (kUnicodeArguments || isValidUtf8(argument));
  };
  for (const EditRequest& edit : edits) {
    if (converted(edit.xpath) || converted(edit.replacementText)) return true;
  }
  return false;
}

// Whether, under --strict, a character of edit `ask`'s text that the code
// page cannot hold may be written as a character reference: the text is a
// value (-e, an attribute's), or markup holding such characters only in
// text and attribute values.
bool referencesFit(const Document& document, const Options& options,
                   const EditRequest& edit, const EditAsk& ask) {
  const CodePageTable* table = document.declaredTable();
  if (!options.strict || !document.decoded() || table == nullptr) {
    return false;
  }
  const bool attribute = ask.insert == Insert::kNone && ask.path != nullptr &&
                         !ask.path->path.attribute.empty();
  return options.escape || attribute ||
         unencodableOnlyInValues(*table, edit.replacementText);
}

// Puts the path and text of each edit into the document's encoding
// (`buffers` holds what is converted). Fails at the first argument that
// has no form there, with the edit it belongs to.
Outcome convertArguments(Document& document, const Options& options,
                         const std::vector<EditRequest>& edits,
                         std::vector<std::string>& buffers,
                         std::vector<EditAsk>& asks) {
  buffers.assign(2 * edits.size(), std::string());
  for (size_t k = 0; k < edits.size(); ++k) {
    Outcome outcome = document.convert(edits[k].xpath, Argument::kPath,
                                       buffers[2 * k], asks[k].xpath);
    if (outcome.ok() && !options.get && !asks[k].remove) {
      outcome =
          document.convert(edits[k].replacementText, Argument::kReplacementText,
                           buffers[2 * k + 1], asks[k].text,
                           referencesFit(document, options, edits[k], asks[k]));
    }
    if (!outcome.ok()) {
      outcome.edit = k;
      return outcome;
    }
  }
  return Outcome::success();
}

// Whether `text` writes its line ends as CR LF (its first line end is one).
bool writesCrLf(std::string_view text) {
  const size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';
}

// Where files are text but the strict walk edits the bytes as they are: a
// line end of a new text is written as the document writes its own.
void matchLineEnds(std::string_view text, std::vector<std::string>& buffers,
                   std::vector<EditAsk>& asks) {
  if (!kCrLfLineEnds || !writesCrLf(text)) return;
  for (size_t k = 0; k < asks.size(); ++k) {
    if (asks[k].text.find('\n') == std::string_view::npos) continue;
    std::string withCrLf = lfToCrLf(crLfToLf(asks[k].text));
    buffers[2 * k + 1].swap(withCrLf);
    asks[k].text = buffers[2 * k + 1];
  }
}

// What --get, --count and --get --json print; --count also fills the
// report's count.
std::string valueOf(EditPlan& plan, const Options& options, RunReport& report) {
  // -v says how many nested matches --all left out.
  for (WalkNote& note : plan.notes) {
    if (note.kind == WalkNote::Kind::kNestedLeftOut) {
      report.notes.push_back(std::move(note));
    }
  }
  if (options.count && !plan.values.empty()) {
    report.counted = true;
    report.count = std::strtoull(plan.values[0].c_str(), nullptr, 10);
  }
  if (plan.json) return matchesJson(plan.matches);
  std::string value;
  for (const std::string& one : plan.values) {
    value += one;
    if (options.all && !options.count) value += '\n';
  }
  return value;
}

// The new text the plan makes of `original`.
std::string editedText(std::string_view original, EditPlan& plan) {
  if (plan.rewritten) return std::move(plan.text);
  return applySplices(original, plan.splices);
}

// Fills the report with what the plan of a run that edits did; --diff of
// the working text.
void reportPlan(std::string_view original, const Options& options,
                EditPlan& plan, RunReport& report) {
  report.edits = std::move(plan.done);
  report.notes = std::move(plan.notes);
  report.changed = plan.changed;
  report.diffAsked = options.diff;
  if (!options.diff) return;
  report.diff = plan.rewritten
                    ? unifiedDiff(original, plan.text, options.inputFile)
                    : unifiedDiff(original, plan.splices, options.inputFile);
}

// The edits of `options` made on `document` in memory (`unicode`: -v
// columns count characters).
Outcome editInMemory(std::string_view document, bool unicode,
                     const Options& options, std::string& edited,
                     std::string& value, RunReport& report) {
  const std::vector<EditRequest> edits = editsOf(options);
  for (const EditRequest& edit : edits) report.xpaths.push_back(edit.xpath);
  std::vector<EditAsk> asks = asksOf(edits);
  RunPaths paths;
  bindPaths(options, asks, paths);
  EditPlan plan;
  const EditSettings settings = settingsOf(options);
  Outcome outcome =
      planEdits(document, unicode, asks, settings, paths.bindings, plan);
  if (!outcome.ok()) {
    if (settings.explain && !settings.verbose) {
      locateFailure(document, plan, unicode, outcome);
    }
    return report.outcome = outcome;
  }
  if (options.get) {
    value = valueOf(plan, options, report);
    edited = std::string(document);
    return report.outcome = outcome;
  }
  reportPlan(document, options, plan, report);
  edited = editedText(document, plan);
  return report.outcome = outcome;
}

// Loads the file of `options`, waiting for another run's lock as they say.
Outcome loadInput(const Options& options, InputFile& file) {
  LoadSettings settings;
  settings.waitSeconds = options.waitSeconds;
  settings.shared = options.get;
  settings.keepLineEnds = options.strict;
  if (options.onWait != nullptr) {
    settings.context = const_cast<Options*>(&options);
    settings.onWait = [](void* context, double seconds) {
      const Options& asked = *static_cast<const Options*>(context);
      asked.onWait(asked, seconds);
    };
  }
  Outcome outcome = file.load(options.inputFile, settings);
  if (outcome.ok() && options.get) file.unlock();
  return outcome;
}

// The last step of a run that planned its edits: nothing more for --get, a
// file left as it is, a dry run's check, or the save.
Outcome finish(const Options& options, InputFile& file, Document& document,
               EditPlan& plan, RunReport& report) {
  if (options.get) {
    report.valueIsUtf8 = document.isUtf16() || document.decoded() ||
                         (kUnicodeArguments && document.unicode());
    return file.verify();
  }
  if (options.detailedExitCode && !report.changed) {
    report.keptAsIs = true;
    return file.verify();
  }
  if (options.dryRun) {
    Outcome outcome = file.verify();
    return outcome.ok() ? file.checkWritable() : outcome;
  }
  // Nothing to delete: the file stays as it is.
  if (!plan.rewritten && plan.splices.empty()) return file.verify();
  Outcome outcome = plan.rewritten
                        ? document.save(file, plan.text)
                        : document.saveSplices(file, document.text(),
                                               plan.splices);
  report.wroteFile = outcome.ok();
  return outcome;
}

// The diff of the file's bytes: where the text is written back with every
// line end CR LF (so that it shows each line that had LF alone too), and
// where the text was read from the document's code page.
void diffOfBytes(const InputFile& file, const Document& document,
                 bool translate, const Options& options, const EditPlan& plan,
                 RunReport& report) {
  std::string edited =
      plan.rewritten ? plan.text : applySplices(document.text(), plan.splices);
  if (document.decoded()) {
    std::string bytes;
    if (!document.encode(edited, bytes).ok()) return;
    edited.swap(bytes);
  }
  report.diff = unifiedDiff(file.bytes(), translate ? lfToCrLf(edited) : edited,
                            options.inputFile);
}

}  // namespace

Outcome editDocument(std::string_view document, const Options& options,
                     std::string& edited, std::string& value,
                     RunReport& report) {
  report = RunReport();
  return editInMemory(document, false, options, edited, value, report);
}

Outcome editStandardInput(std::string_view document, const Options& options,
                          std::string& edited, std::string& value,
                          RunReport& report) {
  report = RunReport();
  report.dryRun = options.dryRun;
  const EncodingForm form = detectEncoding(document).form;
  if (form == EncodingForm::kUtf16Le || form == EncodingForm::kUtf16Be) {
    return report.outcome = Outcome::failure(Reason::kUnsupportedInput,
                                             InputFacts{"UTF-16"});
  }
  const bool utf8 = isValidUtf8(document);
  Outcome outcome =
      editInMemory(document, utf8, options, edited, value, report);
  report.valueIsUtf8 = utf8;
  return outcome;
}

Outcome runEdit(const Options& options, RunReport& report, std::string& value) {
  report = RunReport();
  report.dryRun = options.dryRun;
  const std::vector<EditRequest> edits = editsOf(options);
  for (const EditRequest& edit : edits) report.xpaths.push_back(edit.xpath);

  // Every path is read before the file is touched; one that does not read
  // fails the run here.
  std::vector<EditAsk> asks = asksOf(edits);
  RunPaths paths;
  Outcome outcome = bindPaths(options, asks, paths);
  if (!outcome.ok()) return report.outcome = outcome;

  InputFile file;
  outcome = loadInput(options, file);
  if (!outcome.ok()) return report.outcome = outcome;
  // A run that will save has the file's head copied while it plans.
  if (!options.get && !options.dryRun && !options.count) file.startCopy();
  const bool translate = kCrLfLineEnds && !options.strict;
  Document document(file, translate);
  outcome = document.open(readsAsUtf8(options, edits));
  if (!outcome.ok()) return report.outcome = outcome;

  std::vector<std::string> buffers;
  outcome = convertArguments(document, options, edits, buffers, asks);
  if (!outcome.ok()) return report.outcome = outcome;
  if (options.strict) {
    matchLineEnds(document.text(), buffers, asks);
    // A path put into another encoding is read again in that form.
    for (size_t k = 0; k < asks.size(); ++k) {
      if (asks[k].xpath.data() == edits[k].xpath.data()) continue;
      bindPath(asks[k].xpath, paths.bindings, paths.bindingsRead,
               paths.paths[k]);
    }
  }

  const std::string_view original = document.text();
  EditPlan plan;
  // Only -v and --json locate positions (telling UTF-8 apart reads the
  // whole file).
  const EditSettings settings = settingsOf(options);
  outcome = planEdits(original,
                      settings.verbose && document.unicode(), asks, settings,
                      paths.bindings, plan);
  if (!outcome.ok() && settings.explain && !settings.verbose) {
    // Said in one line: its places are located now, and only now.
    locateFailure(original, plan, document.unicode(), outcome);
  }
  if (!outcome.ok()) {
    // What was read is not the file when it was cut short meanwhile: say
    // that, not what the search made of it.
    const Outcome read = file.verify();
    return report.outcome = read.ok() ? outcome : read;
  }
  if (options.get) {
    value = valueOf(plan, options, report);
  } else {
    reportPlan(original, options, plan, report);
    if (options.diff && (document.decoded() || translate) &&
        !document.isUtf16()) {
      diffOfBytes(file, document, translate, options, plan, report);
    }
  }
  return report.outcome = finish(options, file, document, plan, report);
}

}  // namespace tagsplice
