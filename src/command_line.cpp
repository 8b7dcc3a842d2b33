/*
 * Turns the program's arguments into Options and a Request, and builds the usage and version
 * texts. parseRequest answers a lone --help or --version itself and hands the rest to
 * parseCommandLine. That reads in two passes: findOption looks up -i, -x and -t, then a loop takes
 * flags and further edits, stepping over the values the first pass claimed. When parsing fails,
 * Options may be partly filled.
 */
#include "command_line.h"

namespace tagsplice {

// Cuts the directory before looking for the extension, so that a dot in a directory is not taken
// for it: with / as a separator, /opt/v1.2/tool.exe and /opt/v1.2/tool both give tool.
std::string programNameFromPath(std::string_view path,
                                std::string_view separators) {
  const size_t lastSeparator = path.find_last_of(separators);
  std::string_view name = lastSeparator == std::string_view::npos
                              ? path
                              : path.substr(lastSeparator + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

namespace {

// The index of the value of the first counting `optionName`, or 0.
size_t findOptionValue(const std::vector<std::string>& arguments,
                       std::string_view optionName) {
  // Starting at 1 skips the program name and frees 0 to mean not found; an option in last place
  // has no value and does not count.
  for (size_t k = 1; k + 1 < arguments.size(); ++k) {
    if (arguments[k] == optionName) return k + 1;
  }
  return 0;
}

// A number of seconds, whole or with a fraction, from 0 to a day.
bool parseSeconds(const std::string& text, double& seconds) {
  if (text.empty() || text.size() > 12) return false;
  // scale is 0 until the point is met and nonzero after it, so a second point is refused. For 2.75
  // the value goes 2, 2.7, 2.75 while scale goes 1, 0.1, 0.01.
  double value = 0, scale = 0;
  for (char c : text) {
    if (c == '.' && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        scale /= 10;
        value += (c - '0') * scale;
      }
    } else {
      return false;
    }
  }
  // A minus sign was refused above, so only the upper bound is left to test.
  if (value > 86400) return false;
  seconds = value;
  return true;
}

}  // namespace

// Leaves value as it was when the option is not found, so a default already there survives.
bool findOption(const std::vector<std::string>& arguments,
                std::string_view optionName, std::string& value) {
  const size_t at = findOptionValue(arguments, optionName);
  if (at == 0) return false;
  value = arguments[at];
  return true;
}

bool parseCommandLine(int argc, const char* const* argv, Options& options,
                      std::string& programName) {
  if (argc <= 0 || argv == nullptr || argv[0] == nullptr) {
    programName.clear();
    return false;
  }
  programName = programNameFromPath(argv[0]);
  const std::vector<std::string> arguments(argv, argv + argc);
  const bool hasInput = findOption(arguments, "-i", options.inputFile);
  const bool hasPath = findOption(arguments, "-x", options.xpath);
  const bool hasText = findOption(arguments, "-t", options.replacementText);

  // Flags and -s count only where no counted -i, -x or -t has its value; the
  // two arguments after a -s are its own, whatever they look like.
  const size_t values[] = {findOptionValue(arguments, "-i"),
                           findOptionValue(arguments, "-x"),
                           findOptionValue(arguments, "-t")};
  auto isValue = [&values](size_t k) {
    return k == values[0] || k == values[1] || k == values[2];
  };
  for (size_t k = 1; k < arguments.size(); ++k) {
    // With -t -v the replacement text is -v and verbose is not switched on. An option not found
    // has index 0, which k never takes.
    if (isValue(k)) continue;
    const std::string& argument = arguments[k];
    if (argument == "-v" || argument == "--verbose") {
      options.verbose = true;
    } else if (argument == "-n" || argument == "--dry-run") {
      options.dryRun = true;
    } else if (argument == "--get") {
      options.get = true;
    } else if (argument == "--strict") {
      options.strict = true;
    } else if (argument == "--all") {
      options.all = true;
    } else if (argument == "--create") {
      options.create = options.strict = true;
    } else if (argument == "-e" || argument == "--escape") {
      options.escape = true;
    } else if (argument == "--detailed-exitcode") {
      options.detailedExitCode = true;
    } else if (argument == "--diff") {
      options.diff = true;
    } else if (argument == "--wait" && k + 1 < arguments.size()) {
      // A number that does not read fails the whole command line.
      if (!parseSeconds(arguments[k + 1], options.waitSeconds)) return false;
      ++k;
    } else if (argument == "-s" && k + 2 < arguments.size()) {
      options.moreEdits.push_back({arguments[k + 1], arguments[k + 2]});
      // Together with the loop's own increment this passes both arguments: -s at 3 takes 4 and 5,
      // and reading goes on at 6.
      k += 2;
    } else if (argument == "--delete" && k + 1 < arguments.size()) {
      options.moreEdits.push_back({arguments[k + 1], std::string(), true});
      options.strict = true;
      ++k;
    }
  }

  // An input file is needed in every case. Reading with --get also needs a path; beside -s or
  // --delete edits, -x and -t come together or not at all; otherwise both are required.
  if (!hasInput) return false;
  if (options.get) return hasPath;
  if (!options.moreEdits.empty()) return hasPath == hasText;
  return hasPath && hasText;
}

Request parseRequest(int argc, const char* const* argv, Options& options,
                     std::string& programName) {
  // Counts only as the sole argument, and then options is left untouched.
  if (argc == 2 && argv != nullptr && argv[1] != nullptr) {
    const std::string_view only = argv[1];
    if (only == "--help" || only == "--version") {
      programName = argv[0] ? programNameFromPath(argv[0]) : std::string();
      return only == "--help" ? Request::kHelp : Request::kVersion;
    }
  }
  return parseCommandLine(argc, argv, options, programName) ? Request::kRun
                                                            : Request::kUsage;
}

std::string usageText(std::string_view programName) {
  std::string text = "USAGE:\n\n";
  text += programName;
  text +=
      " -i input-file -x xpath -t to-string\n"
      "\n"
      "-i input-file - input file to modify\n"
      "-x xpath      - xpath to locate the string to replace;\n"
      "                each part of the xpath is an xml tag;\n"
      "                each tag in the xpath must reside inside the previous "
      "tag in\n"
      "                the xpath; all but the final tag may have attributes\n"
      "-t to-string  - replacement text;\n"
      "                the text in the xpath's last tag will be replaced with\n"
      "                this text\n"
      "\n"
      "Example: ";
  text += programName;
  text += " -x /backup/destination/directory c:\\myfolder\\mysubfolder\n\n";
  return text;
}

std::string versionText() {
  return std::string("tagsplice ") + TAGSPLICE_VERSION + "\n";
}

}  // namespace tagsplice
