#include "command_line.h"

#include <algorithm>

namespace tagsplice {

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
  for (size_t k = 1; k + 1 < arguments.size(); ++k) {
    if (arguments[k] == optionName) return k + 1;
  }
  return 0;
}

// A number of seconds, whole or with a fraction, from 0 to a day.
bool parseSeconds(const std::string& text, double& seconds) {
  if (text.empty() || text.size() > 12) return false;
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
  if (value > 86400) return false;
  seconds = value;
  return true;
}

}  // namespace

namespace {

// The tool's options: how many arguments each takes after it, its other
// spelling, and its line in --help.
struct KnownOption {
  const char* name;
  int values;
  bool seed;  // the seed's own (with -v, --help): they never make a refusal
  const char* alias;  // the other spelling, or nullptr
  const char* shown;  // its values in --help
  const char* help;
};
constexpr KnownOption kOptions[] = {
    {"-i", 1, true, "--input", "FILE", "the file to edit"},
    {"-x", 1, true, "--xpath", "PATH", "the element (or @attribute) to change"},
    {"-t", 1, true, "--text", "TEXT", "its new content (or value)"},
    {"-s", 2, false, "--set", "PATH TEXT",
     "one more edit in the same write (repeatable)"},
    {"--make", 2, false, nullptr, "PATH TEXT",
     "like -s, and make PATH when it is missing (--strict)"},
    {"--delete", 1, false, nullptr, "PATH",
     "remove what PATH selects (repeatable; --strict)"},
    {"--add", 2, false, nullptr, "PATH XML",
     "append elements as PATH's last children (--strict)"},
    {"--insert-before", 2, false, nullptr, "PATH XML",
     "put elements just before PATH (--strict)"},
    {"--insert-after", 2, false, nullptr, "PATH XML",
     "put elements just after PATH (--strict)"},
    {"--ns", 1, false, nullptr, "PREFIX=URI",
     "PREFIX:name in PATH names that namespace (repeatable)"},
    {"--strict", 0, false, nullptr, "",
     "read the file as XML, PATH as XPath (for config files)"},
    {"--all", 0, false, nullptr, "",
     "with --strict: every element PATH selects, not one"},
    {"--create", 0, false, nullptr, "",
     "make what PATH does not find (implies --strict)"},
    {"-e", 0, false, "--escape", "",
     "TEXT is a value: & < > and quotes written escaped"},
    {"--get", 0, false, nullptr, "", "print the current value; edit nothing"},
    {"--count", 0, false, nullptr, "",
     "print how many elements PATH selects (--strict)"},
    {"--json", 0, false, nullptr, "",
     "with --get: each element's path, value and attributes"},
    {"--ignore-missing", 0, false, nullptr, "",
     "a PATH that selects nothing is success (--strict)"},
    {"-n", 0, false, "--dry-run", "", "do everything but write the file"},
    {"--diff", 0, false, nullptr, "", "print the change as a unified diff"},
    {"--detailed-exitcode", 0, false, nullptr, "",
     "exit 0 when nothing changes, 2 when the file changed"},
    {"--wait", 1, false, nullptr, "SECONDS",
     "how long to wait for another run (0-86400, 10)"},
    {"-v", 0, true, "--verbose", "", "say what was done, or why not"},
    {"--help", 0, true, "-h", "", "print this text"},
    {"--version", 0, true, nullptr, "", "print the version"},
};

// The option `name` spells (either way), or nullptr.
const KnownOption* knownOption(std::string_view name) {
  for (const KnownOption& option : kOptions) {
    if (name == option.name ||
        (option.alias != nullptr && name == option.alias)) {
      return &option;
    }
  }
  return nullptr;
}

// Edit distance of `a` and `b`, given up past 3.
size_t distance(std::string_view a, std::string_view b) {
  if (a.size() > b.size() + 3 || b.size() > a.size() + 3) return 4;
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

std::string unknown(std::string_view argument) {
  std::string text = "unknown option " + std::string(argument);
  const char* nearest = nullptr;
  size_t best = 3;
  for (const KnownOption& option : kOptions) {
    for (const char* spelling : {option.name, option.alias}) {
      if (spelling == nullptr || std::string_view(spelling).size() < 3) {
        continue;
      }
      const size_t d = distance(argument, spelling);
      if (d < best) {
        best = d;
        nearest = spelling;
      }
    }
  }
  if (nearest != nullptr) {
    text += " (did you mean " + std::string(nearest) + "?)";
  }
  return text;
}

// `arguments` with each option spelled its short way and "--name=value"
// split in two, read from left to right so that no option's value is ever
// rewritten. Unchanged for a command line of -i, -x, -t alone.
std::vector<std::string> canonical(const std::vector<std::string>& arguments) {
  std::vector<std::string> out;
  out.reserve(arguments.size() + 4);
  for (size_t k = 0; k < arguments.size(); ++k) {
    const std::string& argument = arguments[k];
    if (k == 0) {
      out.push_back(argument);
      continue;
    }
    const KnownOption* option = knownOption(argument);
    if (option == nullptr && argument.compare(0, 2, "--") == 0) {
      const size_t equals = argument.find('=');
      const KnownOption* named =
          equals == std::string::npos ? nullptr
                                      : knownOption(argument.substr(0, equals));
      if (named != nullptr && named->values == 1) {
        out.push_back(named->name);
        out.push_back(argument.substr(equals + 1));
        continue;
      }
    }
    if (option == nullptr) {
      out.push_back(argument);
      continue;
    }
    out.push_back(option->name);
    for (int v = 0; v < option->values && k + 1 < arguments.size(); ++v) {
      out.push_back(arguments[++k]);
    }
  }
  return out;
}

}  // namespace

bool findOption(const std::vector<std::string>& arguments,
                std::string_view optionName, std::string& value) {
  const size_t at = findOptionValue(arguments, optionName);
  if (at == 0) return false;
  value = arguments[at];
  return true;
}

namespace {

// Sets the flag `argument` names in `options`; false when it names none.
bool setFlag(const std::string& argument, Options& options) {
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
  } else if (argument == "--count") {
    options.count = options.get = options.strict = true;
  } else if (argument == "--json") {
    options.json = options.strict = true;
  } else if (argument == "--ignore-missing") {
    options.ignoreMissing = options.strict = true;
  } else {
    return false;
  }
  return true;
}

// Takes the option at arguments[k] that has values (-s, --delete, --wait;
// -i, -x and -t when `seedValues` is not set), its values after it; moves
// `k` past them. False for a bad --wait.
bool takeValues(const std::vector<std::string>& arguments, size_t& k,
                bool seedValues, Options& options, bool taken[3]) {
  const std::string& argument = arguments[k];
  const KnownOption* option = knownOption(argument);
  if (option == nullptr || option->values == 0 ||
      k + static_cast<size_t>(option->values) >= arguments.size()) {
    return true;
  }
  const std::string& value = arguments[k + 1];
  const char* const seed[] = {"-i", "-x", "-t"};
  std::string* const fields[] = {&options.inputFile, &options.xpath,
                                 &options.replacementText};
  for (int n = 0; n < 3; ++n) {
    if (argument == seed[n]) {
      if (seedValues) return true;
      if (!taken[n]) *fields[n] = value;
      taken[n] = true;
    }
  }
  if (argument == "-s") {
    options.moreEdits.push_back({value, arguments[k + 2]});
  } else if (argument == "--ns") {
    options.namespaces.push_back(value);
    options.strict = true;
  } else if (argument == "--make") {
    options.moreEdits.push_back(
        {value, arguments[k + 2], false, Insert::kNone, true});
    options.strict = true;
  } else if (argument == "--delete") {
    options.moreEdits.push_back({value, std::string(), true});
    options.strict = true;
  } else if (argument == "--add" || argument == "--insert-before" ||
             argument == "--insert-after") {
    const Insert insert = argument == "--add"             ? Insert::kLastChild
                          : argument == "--insert-before" ? Insert::kBefore
                                                          : Insert::kAfter;
    options.moreEdits.push_back({value, arguments[k + 2], false, insert});
    options.strict = true;
  } else if (argument == "--wait" &&
             !parseSeconds(value, options.waitSeconds)) {
    return false;
  }
  k += static_cast<size_t>(option->values);
  return true;
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, Options& options,
                      std::string& programName) {
  if (argc <= 0 || argv == nullptr || argv[0] == nullptr) {
    programName.clear();
    return false;
  }
  programName = programNameFromPath(argv[0]);
  const std::vector<std::string> arguments(argv, argv + argc);
  bool taken[3] = {false, false, false};  // -i, -x, -t
  taken[0] = findOption(arguments, "-i", options.inputFile);
  taken[1] = findOption(arguments, "-x", options.xpath);
  taken[2] = findOption(arguments, "-t", options.replacementText);

  // The seed's rule: the first -i, -x and -t with a value anywhere count,
  // and flags count where none of those has its value.
  const size_t values[] = {findOptionValue(arguments, "-i"),
                           findOptionValue(arguments, "-x"),
                           findOptionValue(arguments, "-t")};
  auto isValue = [&values](size_t k) {
    return k == values[0] || k == values[1] || k == values[2];
  };
  bool additions = false;
  for (size_t k = 1; k < arguments.size(); ++k) {
    if (isValue(k)) continue;
    const KnownOption* option = knownOption(arguments[k]);
    additions = additions || (option != nullptr && !option->seed);
  }
  if (additions) {
    // With the tool's additions, arguments are read from left to right,
    // each option taking its values first: a value is never an option
    // (-s /a -x sets /a to "-x"), and the first -i, -x, -t count.
    options.inputFile.clear();
    options.xpath.clear();
    options.replacementText.clear();
    taken[0] = taken[1] = taken[2] = false;
  }
  for (size_t k = 1; k < arguments.size(); ++k) {
    if (!additions && isValue(k)) continue;
    if (setFlag(arguments[k], options)) continue;
    if (!takeValues(arguments, k, !additions, options, taken)) return false;
  }

  const bool hasInput = taken[0], hasPath = taken[1], hasText = taken[2];
  if (!hasInput) return false;
  if (options.get) return hasPath;
  if (!options.moreEdits.empty()) return hasPath == hasText;
  return hasPath && hasText;
}

bool checkArguments(const std::vector<std::string>& arguments,
                    std::string& refusal) {
  bool additions = false;
  std::string firstStray;  // an unknown short option or a leftover
  std::vector<std::string_view> seen;
  std::string twice;
  bool get = false, edits = false;
  for (size_t k = 1; k < arguments.size(); ++k) {
    const std::string& argument = arguments[k];
    const KnownOption* option = knownOption(argument);
    if (option == nullptr) {
      if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
        const size_t equals = argument.find('=');
        if (equals != std::string::npos) {
          const std::string name = argument.substr(0, equals);
          const KnownOption* named = knownOption(name);
          if (named != nullptr && named->values == 0) {
            refusal = "option " + name + " takes no value";
            return false;
          }
          if (named != nullptr) {
            refusal = "give " + name + " and its values as separate arguments";
            return false;
          }
        }
        refusal = unknown(argument.substr(0, argument.find('=')));
        return false;
      }
      if (firstStray.empty()) firstStray = argument;
      continue;
    }
    if (!option->seed) additions = true;
    if (option->values > 0 && k + option->values >= arguments.size()) {
      break;  // a value is missing: the usage text says what is needed
    }
    const std::string_view name = option->name;
    const bool edit = name == "-s" || name == "--make" || name == "--delete" ||
                      name == "--add" || name == "--insert-before" ||
                      name == "--insert-after";
    if (!edit && name != "--ns") {
      if (std::find(seen.begin(), seen.end(), name) != seen.end() &&
          twice.empty()) {
        twice = std::string(name);
      }
      seen.push_back(name);
    }
    if (name == "--get" || name == "--count") get = true;
    if (edit) edits = true;
    if (name == "--wait") {
      double seconds;
      const std::string& value = arguments[k + 1];
      if (!parseSeconds(value, seconds)) {
        refusal = "--wait takes seconds from 0 to 86400, not " + value;
        return false;
      }
    }
    k += static_cast<size_t>(option->values);
  }
  if (!additions) return true;
  if (!firstStray.empty()) {
    refusal = firstStray.size() > 1 && firstStray[0] == '-'
                  ? unknown(firstStray)
                  : "unexpected argument " + firstStray +
                        " (every option's value follows the option)";
    return false;
  }
  if (!twice.empty()) {
    refusal = "option " + twice + " is given twice";
    return false;
  }
  if (get && edits) {
    refusal =
        "--get and --count read the file; they go with no edit (-s, "
        "--delete...)";
    return false;
  }
  return true;
}

Request parseRequest(int argc, const char* const* argv, Options& options,
                     std::string& programName, std::string& refusal) {
  if (argc == 2 && argv != nullptr && argv[1] != nullptr) {
    const std::string_view only = argv[1];
    if (only == "--help" || only == "-h" || only == "--version") {
      programName = argv[0] ? programNameFromPath(argv[0]) : std::string();
      return only == "--version" ? Request::kVersion : Request::kHelp;
    }
  }
  if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
    std::vector<std::string> arguments;
    for (int k = 0; k < argc && argv[k] != nullptr; ++k) {
      arguments.emplace_back(argv[k]);
    }
    arguments = canonical(arguments);
    if (!checkArguments(arguments, refusal)) {
      programName = programNameFromPath(argv[0]);
      return Request::kRefused;
    }
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
      pointers.push_back(argument.c_str());
    }
    return parseCommandLine(static_cast<int>(pointers.size()), pointers.data(),
                            options, programName)
               ? Request::kRun
               : Request::kUsage;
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

std::string helpText(std::string_view programName) {
  std::string text = usageText(programName);
  text += "Options (long forms take --name=value too):\n";
  for (const KnownOption& option : kOptions) {
    std::string forms = std::string("  ") + option.name;
    if (option.alias != nullptr) forms += std::string(", ") + option.alias;
    if (*option.shown != '\0') forms += std::string(" ") + option.shown;
    if (forms.size() > 25) {
      text += forms + "\n" + std::string(26, ' ');
    } else {
      text += forms + std::string(26 - forms.size(), ' ');
    }
    text += option.help;
    text += "\n";
  }
  text +=
      "\nExit status: 0 the file was rewritten (or, with --get, the value "
      "read),\n"
      "1 anything else (the file is as it was), 2 with --detailed-exitcode "
      "when\nthe file changed (0 then means nothing needed changing).\n"
      "\nExamples:\n  ";
  text += programName;
  text +=
      " --strict -i app.config \\\n"
      "    -x '/configuration/appSettings/add[@key=\"Port\"]/@value' -t 8080\n"
      "  ";
  text += programName;
  text +=
      " --strict --detailed-exitcode -i core-site.xml \\\n"
      "    -x '/configuration/property[name=\"fs.defaultFS\"]/value' "
      "-t hdfs://nn:8020\n";
  return text;
}

std::vector<std::string> optionSpellings() {
  std::vector<std::string> names;
  for (const KnownOption& option : kOptions) {
    names.emplace_back(option.name);
    if (option.alias != nullptr) names.emplace_back(option.alias);
  }
  return names;
}

std::string versionText() {
  return std::string("tagsplice ") + TAGSPLICE_VERSION + "\n";
}

}  // namespace tagsplice
