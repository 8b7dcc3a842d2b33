/*
 * Applies a transform file to a document in memory and, when the document is a file, saves the
 * result in one write at the end. Both entry points clear the report, load the transform, turn it
 * into steps and apply them, and both leave their final outcome in the report as well as returning
 * it. The run on a file opens the document before reading the steps, because the transform's text
 * has to be converted into that document's encoding first. Every failure returns before the save.
 */
#include "transform_run.h"

#include "document.h"
#include "file_io.h"
#include "text_encoding.h"
#include "transform.h"
#include "unified_diff.h"

namespace tagsplice {
namespace {

// Reads `bytes` (the transform file's) into `steps`: a UTF-8 byte order
// mark skipped, a UTF-16 file refused. `document`, when given, puts the
// transform into the document's encoding first.
Outcome readSteps(std::string_view bytes, Document* document,
                  std::vector<TransformStep>& steps, RunReport& report) {
  const EncodingForm form = detectEncoding(bytes).form;
  if (form == EncodingForm::kUtf16Le || form == EncodingForm::kUtf16Be) {
    TransformFacts facts;
    facts.problem = TransformProblem::kTransformEncoding;
    facts.name = "UTF-16";
    return Outcome::failure(Reason::kTransform, std::move(facts));
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // `converted` is a view, of `text` or of what the conversion produced, so both strings are
  // declared here to outlive the readTransform call below.
  std::string buffer;
  const std::string text(bytes);
  std::string_view converted = text;
  if (document != nullptr) {
    Outcome outcome =
        document->convert(text, Argument::kReplacementText, buffer, converted);
    if (!outcome.ok()) return outcome;
  }
  Outcome outcome = readTransform(converted, steps, &report.transformNotes);
  // A parse failure's position belongs to the transform and not to the document, so it gets its
  // own field in the report.
  if (!outcome.ok()) report.transformAt = outcome.at;
  return outcome;
}

// Loads the transform file once, with a shared lock let go at once.
Outcome loadTransform(const Options& options, InputFile& file) {
  LoadSettings settings;
  settings.waitSeconds = options.waitSeconds;
  settings.shared = true;
  settings.keepLineEnds = true;
  Outcome outcome = file.load(options.transformFile, settings);
  // The callers read file.bytes() after this, so the loaded bytes are used without holding the
  // lock.
  if (outcome.ok()) file.unlock();
  return outcome;
}

// Applies `steps` to `original` into `edited`, filling the report (and
// --diff).
Outcome applySteps(std::string_view original, const Options& options,
                   const std::vector<TransformStep>& steps, std::string& edited,
                   RunReport& report) {
  // Index of the step that failed; read only when applyTransform fails.
  size_t failed = 0;
  Outcome outcome = applyTransform(original, steps, options.verbose, edited,
                                   report.transformNotes, failed);
  if (!outcome.ok()) {
    report.transformAt = steps[failed].at;
    report.xpaths.push_back(steps[failed].verbName + " " + steps[failed].xpath);
    // A kTransform failure concerns the transform itself, so just the other reasons are given a
    // position in the document.
    if (outcome.reason != Reason::kTransform) {
      locate(original, false, outcome);
    }
    return outcome;
  }
  // The whole texts are compared, so steps that undo each other count as no change and cause no
  // write.
  report.changed = edited != original;
  if (options.diff) {
    report.diff = unifiedDiff(original, edited, options.inputFile);
  }
  return outcome;
}

}  // namespace

// Each stage runs only if the one before it succeeded, so the first failure is the one returned.
// readSteps gets no document here, which leaves the transform's bytes unconverted.
Outcome transformInMemory(std::string_view document, const Options& options,
                          std::string& edited, RunReport& report) {
  report = RunReport();
  report.dryRun = options.dryRun;
  report.transformFile = options.transformFile;
  InputFile transform;
  Outcome outcome = loadTransform(options, transform);
  std::vector<TransformStep> steps;
  if (outcome.ok())
    outcome = readSteps(transform.bytes(), nullptr, steps, report);
  if (outcome.ok())
    outcome = applySteps(document, options, steps, edited, report);
  return report.outcome = outcome;
}

Outcome runTransform(const Options& options, RunReport& report) {
  report = RunReport();
  report.dryRun = options.dryRun;
  report.transformFile = options.transformFile;
  InputFile transform;
  Outcome outcome = loadTransform(options, transform);
  // Tells a transform that could not be loaded from the later failures.
  report.transformUnread = !outcome.ok();
  if (!outcome.ok()) return report.outcome = outcome;

  InputFile file;
  LoadSettings settings;
  settings.waitSeconds = options.waitSeconds;
  settings.keepLineEnds = true;
  if (options.onWait != nullptr) {
    // The context pointer is not const, hence the cast; the callback turns it back into a const
    // Options, so the options are not modified through it.
    settings.context = const_cast<Options*>(&options);
    settings.onWait = [](void* context, double seconds) {
      const Options& asked = *static_cast<const Options*>(context);
      asked.onWait(asked, seconds);
    };
  }
  outcome = file.load(options.inputFile, settings);
  if (!outcome.ok()) return report.outcome = outcome;
  Document document(file, false);
  outcome = document.open();
  if (!outcome.ok()) return report.outcome = outcome;

  std::vector<TransformStep> steps;
  outcome = readSteps(transform.bytes(), &document, steps, report);
  if (!outcome.ok()) return report.outcome = outcome;
  std::string edited;
  outcome = applySteps(document.text(), options, steps, edited, report);
  // Comes before the unchanged and dry-run exits, so a failure here is reported in those cases
  // too.
  if (outcome.ok()) outcome = file.verify();
  if (!outcome.ok()) return report.outcome = outcome;
  if (!report.changed) {
    report.keptAsIs = options.detailedExitCode;
    return report.outcome = Outcome::success();
  }
  // A dry run ends with the writability check in place of the save, so that failure still shows.
  if (options.dryRun) return report.outcome = file.checkWritable();
  outcome = document.save(file, edited);
  report.wroteFile = outcome.ok();
  return report.outcome = outcome;
}

}  // namespace tagsplice
