// tagsplice: replaces the content of one element of an XML file in place.
// Silent unless asked (-v, --get, --help, --version) or an option is
// missing; the exit status tells the outcome.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "edit_run.h"

namespace {

int run(int argc, const char* const* argv) {
  tagsplice::Options options;
  std::string programName;
  switch (tagsplice::parseRequest(argc, argv, options, programName)) {
    case tagsplice::Request::kUsage:
      tagsplice::writeText(stdout, tagsplice::usageText(programName));
      return 1;
    case tagsplice::Request::kHelp:
      tagsplice::writeText(stdout, tagsplice::usageText(programName));
      return 0;
    case tagsplice::Request::kVersion:
      tagsplice::writeText(stdout, tagsplice::versionText());
      return 0;
    case tagsplice::Request::kRun:
      break;
  }
  tagsplice::RunReport report;
  std::string value;
  const bool ok = tagsplice::runEdit(options, report, value).ok();
  if (ok && options.get) tagsplice::writeValue(value, report.valueIsUtf8);
  if (options.verbose) {
    tagsplice::writeText(
        stderr, tagsplice::describe(report, programName, options.inputFile));
  }
  return ok ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
// The wide entry point: every argument arrives as UTF-16 and goes to the
// core as UTF-8, losslessly.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int k = 0; k < argc; ++k) arguments.push_back(tagsplice::toUtf8(argv[k]));
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  pointers.push_back(nullptr);
  return run(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
