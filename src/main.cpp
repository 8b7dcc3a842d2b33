// tagsplice: replaces the content of one element of an XML file in place.
// Silent unless asked (-v, --get, --help, --version) or an option is
// missing; the exit status tells the outcome.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "command_line_text.h"
#include "console.h"
#include "edit_run.h"
#include "run_json.h"
#include "transform_run.h"

namespace {

// The program name, for a message made while the run waits.
std::string shownName;

// A failure says why without -v: the command line uses the additions, and
// not -q.
bool sayFailure = false;

// Says `why` (under -v, or where a failure is said), when nothing else can
// be trusted to work.
void report(int argc, const char* const* argv, tagsplice::EntryProblem why) {
  bool verbose = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k] ? argv[k] : "";
    if (argument == "-v" || argument == "--verbose") verbose = true;
  }
  if (verbose || sayFailure) {
    const std::string text = tagsplice::entryText(why);
    std::fputs(text.c_str(), stderr);
  }
}

// --json: the report as one JSON object on standard output (--get --json
// that succeeds prints its array, as it always has) and, under -v, the
// lines on standard error; `document` is what -i - gives back. Returns the
// exit status; a report that cannot be printed fails a run that saved no
// file.
int answerJson(const tagsplice::Options& options,
               const tagsplice::RunReport& report, const std::string& value,
               const std::string* document, const std::string& programName,
               const std::string& file) {
  const bool array = report.outcome.ok() && options.get && !options.count;
  const bool printed =
      array ? tagsplice::writeValue(value, report.valueIsUtf8)
            : tagsplice::writeValue(tagsplice::runJson(report, file, document),
                                    false);
  if (options.verbose) {
    tagsplice::writeText(stderr,
                         tagsplice::describe(report, programName, file));
  }
  if (!report.outcome.ok() || (!printed && !report.wroteFile)) return 1;
  return options.detailedExitCode && report.changed ? 2 : 0;
}

// -i -: the document comes on standard input and the edited document goes
// to standard output (nothing under -n, --get or --diff, which print what
// they print).
int runOnStandardInput(const tagsplice::Options& options,
                       const std::string& programName) {
  std::string document, edited, value;
  tagsplice::RunReport report;
  bool ok = tagsplice::readStandardInput(document, document.max_size() / 2);
  if (!ok) {
    if (options.verbose || sayFailure) {
      tagsplice::writeText(
          stderr, tagsplice::entryText(tagsplice::EntryProblem::kNoInput));
    }
    if (options.json) {
      report.outcome =
          tagsplice::Outcome::fileFailed(tagsplice::FileStep::kRead, 0);
      tagsplice::writeValue(tagsplice::runJson(report, "-"), false);
    }
    return 1;
  }
  ok = tagsplice::editStandardInput(document, options, edited, value, report)
           .ok();
  if (options.json) {
    const bool givesBack =
        ok && !options.get && !options.diff && !options.dryRun;
    return answerJson(options, report, value, givesBack ? &edited : nullptr,
                      programName, "-");
  }
  if (ok && options.get) {
    ok = tagsplice::writeValue(value, report.valueIsUtf8);
  } else if (ok && options.diff) {
    ok = tagsplice::writeValue(report.diff, false);
  } else if (ok && !options.dryRun) {
    ok = tagsplice::writeValue(edited, false);
  }
  if (options.verbose) {
    tagsplice::writeText(stderr, tagsplice::describe(report, programName, "-"));
  } else if (!ok && sayFailure) {
    tagsplice::writeText(stderr,
                         tagsplice::failureLine(report, programName, "-"));
  }
  if (!ok) return 1;
  return options.detailedExitCode && report.changed ? 2 : 0;
}

// --transform: applies the transform to options.inputFile (or standard
// input to standard output), prints its warnings and errors (and, under -v,
// what each step did) and returns the exit status.
int runTransformOn(const tagsplice::Options& options,
                   const std::string& programName) {
  tagsplice::RunReport report;
  std::string edited;
  const bool onStandardInput = options.inputFile == "-";
  bool ok = true;
  if (onStandardInput) {
    std::string document;
    ok = tagsplice::readStandardInput(document, document.max_size() / 2) &&
         tagsplice::transformInMemory(document, options, edited, report).ok();
  } else {
    ok = tagsplice::runTransform(options, report).ok();
  }
  tagsplice::writeText(
      stderr, tagsplice::describeTransform(report, programName,
                                           options.inputFile, options.verbose));
  if (options.json) {
    // One object on standard output, the edited document inside it.
    const bool givesBack = ok && onStandardInput && !options.dryRun;
    report.diffAsked = options.diff;
    const bool printed = tagsplice::writeValue(
        tagsplice::runJson(report, options.inputFile,
                           givesBack ? &edited : nullptr),
        false);
    if (!ok || (!printed && !report.wroteFile)) return 1;
    return options.detailedExitCode && report.changed ? 2 : 0;
  }
  if (ok && options.diff) {
    ok = tagsplice::writeValue(report.diff, false) || report.wroteFile;
  } else if (ok && onStandardInput && !options.dryRun) {
    ok = tagsplice::writeValue(edited, false);
  }
  if (!ok) return 1;
  return options.detailedExitCode && report.changed ? 2 : 0;
}

// Edits options.inputFile, prints what was asked (--get, --diff, -v) and
// returns the exit status.
int runOnFile(const tagsplice::Options& options,
              const std::string& programName) {
  tagsplice::RunReport report;
  std::string value;
  bool ok = tagsplice::runEdit(options, report, value).ok();
  if (options.json) {
    return answerJson(options, report, value, nullptr, programName,
                      options.inputFile);
  }
  // What the caller asked to read must arrive; a message that cannot be
  // written changes nothing.
  if (ok && options.get) ok = tagsplice::writeValue(value, report.valueIsUtf8);
  if (ok && options.diff && !report.diff.empty() &&
      !tagsplice::writeValue(report.diff, false)) {
    // Its lines are the file's own bytes, line ends and all. Once the file
    // is saved, the save decides the exit status: a diff that cannot be
    // written is said, not taken for a failed edit.
    if (report.wroteFile) {
      tagsplice::writeText(stderr, tagsplice::entryText(
                                       tagsplice::EntryProblem::kDiffUnwritten));
    } else {
      ok = false;
    }
  }
  if (options.verbose) {
    tagsplice::writeText(
        stderr, tagsplice::describe(report, programName, options.inputFile));
  } else if (!ok && sayFailure) {
    tagsplice::writeText(stderr, tagsplice::failureLine(report, programName,
                                                        options.inputFile));
  }
  if (!ok) return 1;
  return options.detailedExitCode && report.changed ? 2 : 0;
}

// Parses the command line, then prints what it asks for or runs the edit;
// returns the exit status.
int run(int argc, const char* const* argv) {
  tagsplice::Options options;
  std::string programName, refusal;
  switch (
      tagsplice::parseRequest(argc, argv, options, programName, refusal)) {
    case tagsplice::Request::kRefused:
      // Said even without -v: a typo must never pass for a run.
      tagsplice::writeText(stderr, "tagsplice: " + refusal + "\n");
      return 1;
    case tagsplice::Request::kUsage:
      if (options.extended) {
        // Named on standard error: the usage text must not land where the
        // edited document is expected.
        tagsplice::writeText(
            stderr, "tagsplice: " + tagsplice::missingText(options.missing) +
                        "\n");
        return 1;
      }
      tagsplice::writeText(stdout, tagsplice::usageText(programName));
      return 1;
    case tagsplice::Request::kHelp:
      tagsplice::writeText(stdout, tagsplice::helpText(programName));
      return 0;
    case tagsplice::Request::kVersion:
      tagsplice::writeText(stdout, tagsplice::versionText());
      return 0;
    case tagsplice::Request::kRun:
      break;
  }
  shownName = programName;
  sayFailure = options.extended && !options.quiet;
  if (options.verbose) {
    for (const std::string& leftover : options.leftovers) {
      tagsplice::writeText(
          stderr, tagsplice::ignoredArgumentText(programName, leftover));
    }
    options.onWait = [](const tagsplice::Options& asked, double seconds) {
      tagsplice::writeText(
          stderr, tagsplice::describeWait(shownName, asked.inputFile, seconds));
    };
  }
  if (!options.transformFile.empty()) {
    return runTransformOn(options, programName);
  }
  if (options.inputFile == "-") return runOnStandardInput(options, programName);
  return runOnFile(options, programName);
}

// Memory running out (or any other exception the library lets out) ends the
// run with 1 and, under -v, a reason, never with an abort.
int guardedRun(int argc, const char* const* argv) {
  tagsplice::ignoreWriteSignals();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    report(argc, argv, tagsplice::EntryProblem::kOutOfMemory);
  } catch (...) {
    report(argc, argv, tagsplice::EntryProblem::kUnexpected);
  }
  return 1;
}

}  // namespace

#ifdef _WIN32
// The wide entry point: every argument arrives as UTF-16 and goes to the
// core as UTF-8, losslessly.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int k = 0; k < argc; ++k)
    arguments.push_back(tagsplice::toUtf8(argv[k]));
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  pointers.push_back(nullptr);
  return guardedRun(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return guardedRun(argc, argv); }
#endif
