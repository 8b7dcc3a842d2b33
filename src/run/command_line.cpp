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

bool findOption(const std::vector<std::string>& arguments,
                std::string_view optionName, std::string& value) {
  for (size_t k = 1; k + 1 < arguments.size(); ++k) {
    if (arguments[k] == optionName) {
      value = arguments[k + 1];
      return true;
    }
  }
  return false;
}

namespace {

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

// What the left-to-right scan of the arguments fills in.
struct Scan {
  Options& options;
  bool taken[3];  // -i, -x, -t have had their value
};

// Puts the values of one option (values[0], values[1]...) into the scan;
// false for a bad value.
using Take = bool (*)(const std::string* values, Scan& scan);

// Read from left to right, the first -i, -x and -t count.
template <std::string Options::*field, int n>
bool takeFirst(const std::string* values, Scan& scan) {
  if (!scan.taken[n]) scan.options.*field = values[0];
  scan.taken[n] = true;
  return true;
}

bool takeSet(const std::string* values, Scan& scan) {
  scan.options.moreEdits.push_back({values[0], values[1]});
  return true;
}

bool takeMake(const std::string* values, Scan& scan) {
  scan.options.moreEdits.push_back(
      {values[0], values[1], false, Insert::kNone, true});
  return true;
}

bool takeDelete(const std::string* values, Scan& scan) {
  scan.options.moreEdits.push_back({values[0], std::string(), true});
  return true;
}

template <Insert insert>
bool takeInsert(const std::string* values, Scan& scan) {
  scan.options.moreEdits.push_back({values[0], values[1], false, insert});
  return true;
}

bool takeNamespace(const std::string* values, Scan& scan) {
  scan.options.namespaces.push_back(values[0]);
  return true;
}

bool takeTransform(const std::string* values, Scan& scan) {
  scan.options.transformFile = values[0];
  return true;
}

bool takeWait(const std::string* values, Scan& scan) {
  return parseSeconds(values[0], scan.options.waitSeconds);
}

// How often an option may be given, and with what.
enum class Use {
  kOnce,        // twice is refused
  kRepeatable,  // any number of times
  kEdit,        // an edit: repeatable, and refused beside a read
  kRead,        // reads the file: once, and refused beside an edit
};

// The tool's options: their spellings, how many arguments each takes after
// it, what it sets in Options, and its line in --help.
struct KnownOption {
  const char* name;
  const char* alias;  // the other spelling, or nullptr
  int values;
  bool basic;  // -i, -x, -t, -v, --help, --version: never make a refusal
  Use use;
  bool Options::*sets[3];  // the flags it sets: its own, then those implied
  Take take;               // puts its values in Options, or nullptr
  const char* accepts;     // what take() accepts, for a refusal; or nullptr
  const char* shown;       // its values in --help
  const char* help;
};
// clang-format off
constexpr KnownOption kOptions[] = {
    {"-i", "--input", 1, true, Use::kOnce, {},
     takeFirst<&Options::inputFile, 0>, nullptr, "FILE", "the file to edit"},
    {"-x", "--xpath", 1, true, Use::kOnce, {}, takeFirst<&Options::xpath, 1>,
     nullptr, "PATH", "the element (or @attribute) to change"},
    {"-t", "--text", 1, true, Use::kOnce, {},
     takeFirst<&Options::replacementText, 2>, nullptr, "TEXT",
     "its new content (or value)"},
    {"-s", "--set", 2, false, Use::kEdit, {}, takeSet, nullptr, "PATH TEXT",
     "one more edit in the same write (repeatable)"},
    {"--make", nullptr, 2, false, Use::kEdit, {&Options::strict}, takeMake,
     nullptr, "PATH TEXT",
     "like -s, and make PATH when it is missing (--strict)"},
    {"--delete", nullptr, 1, false, Use::kEdit, {&Options::strict},
     takeDelete, nullptr, "PATH",
     "remove what PATH selects (repeatable; --strict)"},
    {"--add", nullptr, 2, false, Use::kEdit, {&Options::strict},
     takeInsert<Insert::kLastChild>, nullptr, "PATH XML",
     "append elements as PATH's last children (--strict)"},
    {"--insert-before", nullptr, 2, false, Use::kEdit, {&Options::strict},
     takeInsert<Insert::kBefore>, nullptr, "PATH XML",
     "put elements just before PATH (--strict)"},
    {"--insert-after", nullptr, 2, false, Use::kEdit, {&Options::strict},
     takeInsert<Insert::kAfter>, nullptr, "PATH XML",
     "put elements just after PATH (--strict)"},
    {"--ns", nullptr, 1, false, Use::kRepeatable, {&Options::strict},
     takeNamespace, nullptr, "PREFIX=URI",
     "PREFIX:name in PATH names that namespace (repeatable)"},
    {"--transform", nullptr, 1, false, Use::kOnce, {&Options::strict},
     takeTransform, nullptr, "FILE",
     "apply a configuration transform (xdt:Transform) to -i"},
    {"--strict", nullptr, 0, false, Use::kOnce, {&Options::strict}, nullptr,
     nullptr, "", "read the file as XML, PATH as XPath (for config files)"},
    {"--all", nullptr, 0, false, Use::kOnce, {&Options::all, &Options::strict},
     nullptr, nullptr, "", "every element PATH selects, not one (--strict)"},
    {"--create", nullptr, 0, false, Use::kOnce,
     {&Options::create, &Options::strict}, nullptr, nullptr, "",
     "make what PATH does not find (implies --strict)"},
    {"-e", "--escape", 0, false, Use::kOnce, {&Options::escape}, nullptr,
     nullptr, "", "TEXT is a value: & < > and quotes written escaped"},
    {"--get", nullptr, 0, false, Use::kRead, {&Options::get}, nullptr, nullptr,
     "", "print the current value; edit nothing"},
    {"--count", nullptr, 0, false, Use::kRead,
     {&Options::count, &Options::get, &Options::strict}, nullptr, nullptr, "",
     "print how many elements PATH selects (--strict)"},
    {"--json", nullptr, 0, false, Use::kOnce,
     {&Options::json, &Options::strict}, nullptr, nullptr, "",
     "say what was done, or why not, as JSON (--strict)"},
    {"--ignore-missing", nullptr, 0, false, Use::kOnce,
     {&Options::ignoreMissing, &Options::strict}, nullptr, nullptr, "",
     "a PATH that selects nothing is success (--strict)"},
    {"-n", "--dry-run", 0, false, Use::kOnce, {&Options::dryRun}, nullptr,
     nullptr, "", "do everything but write the file"},
    {"--diff", nullptr, 0, false, Use::kOnce, {&Options::diff}, nullptr,
     nullptr, "", "print the change as a unified diff"},
    {"--detailed-exitcode", nullptr, 0, false, Use::kOnce,
     {&Options::detailedExitCode}, nullptr, nullptr, "",
     "exit 0 when nothing changes, 2 when the file changed"},
    {"--wait", nullptr, 1, false, Use::kOnce, {}, takeWait,
     "seconds from 0 to 86400", "SECONDS",
     "how long to wait for another run (0-86400, 10)"},
    {"-v", "--verbose", 0, true, Use::kOnce, {&Options::verbose}, nullptr,
     nullptr, "", "say what was done, or why not"},
    {"-q", "--quiet", 0, false, Use::kOnce, {&Options::quiet}, nullptr,
     nullptr, "", "a failed run says nothing (only the exit status)"},
    {"--help", "-h", 0, true, Use::kOnce, {}, nullptr, nullptr, "",
     "print this text"},
    {"--version", nullptr, 0, true, Use::kOnce, {}, nullptr, nullptr, "",
     "print the version"},
};
// clang-format on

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
  const char* nearest = nullptr;
  size_t best = argument.size() < 3 ? 0 : 3;  // "--" is near everything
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
  return unknownOptionText(argument, nearest == nullptr ? "" : nearest);
}

// The spelling with two dashes of `option` ("--set" for -s).
std::string longName(const KnownOption& option) {
  if (option.alias != nullptr && std::string_view(option.name).size() == 2) {
    return option.alias;
  }
  return option.name;
}

// Where PATH ends in "PATH=TEXT": the first '=' outside a [...] predicate
// and its quotes; npos when there is none.
size_t pathEnd(std::string_view text) {
  int depth = 0;
  char quote = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (depth > 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && depth > 0) {
      --depth;
    } else if (c == '=' && depth == 0) {
      return k;
    }
  }
  return std::string_view::npos;
}

// `arguments` with each option spelled its short way and "--name=value"
// ("--name=PATH=TEXT" for an option of two values) split up, read from left
// to right so that no option's value is ever rewritten; `attached` is true at
// each value that came after an '='. Unchanged for -i, -x, -t alone.
std::vector<std::string> canonical(const std::vector<std::string>& arguments,
                                   std::vector<bool>& attached) {
  std::vector<std::string> out;
  out.reserve(arguments.size() + 4);
  attached.assign(arguments.size() + 4, false);
  const auto push = [&](std::string argument, bool given) {
    if (out.size() >= attached.size()) attached.resize(out.size() * 2 + 1);
    attached[out.size()] = given;
    out.push_back(std::move(argument));
  };
  for (size_t k = 0; k < arguments.size(); ++k) {
    const std::string& argument = arguments[k];
    if (k == 0) {
      push(argument, false);
      continue;
    }
    const KnownOption* option = knownOption(argument);
    if (option == nullptr && argument.compare(0, 2, "--") == 0) {
      const size_t equals = argument.find('=');
      const KnownOption* named =
          equals == std::string::npos ? nullptr
                                      : knownOption(argument.substr(0, equals));
      const std::string value =
          equals == std::string::npos ? std::string()
                                      : argument.substr(equals + 1);
      if (named != nullptr && named->values == 1) {
        push(named->name, false);
        push(value, true);
        continue;
      }
      const size_t split = pathEnd(value);
      if (named != nullptr && named->values == 2 &&
          split != std::string::npos) {
        push(named->name, false);
        push(value.substr(0, split), true);
        push(value.substr(split + 1), true);
        continue;
      }
    }
    if (option == nullptr) {
      push(argument, false);
      continue;
    }
    push(option->name, false);
    for (int v = 0; v < option->values && k + 1 < arguments.size(); ++v) {
      push(arguments[++k], false);
    }
  }
  attached.resize(out.size());
  return out;
}

// The basic rule's values: true at the entry after the first -i, the first
// -x and the first -t that have one, wherever they stand (findOption's
// values, as indexes).
std::vector<bool> basicValues(const std::vector<std::string>& arguments) {
  std::vector<bool> isValue(arguments.size(), false);
  std::vector<std::string_view> seen;
  for (size_t k = 1; k + 1 < arguments.size(); ++k) {
    const KnownOption* option = knownOption(arguments[k]);
    if (option == nullptr || !option->basic || option->values == 0 ||
        arguments[k] != option->name ||
        std::find(seen.begin(), seen.end(), arguments[k]) != seen.end()) {
      continue;
    }
    seen.push_back(arguments[k]);
    isValue[k + 1] = true;
  }
  return isValue;
}

// The word of `option`'s values ("PATH TEXT") at `index`.
std::string valueWord(const KnownOption& option, size_t index) {
  const std::string_view shown = option.shown;
  const size_t space = shown.find(' ');
  if (space == std::string_view::npos) return std::string(shown);
  return std::string(index == 0 ? shown.substr(0, space)
                                : shown.substr(space + 1));
}

// The refusal for an option at `k` whose value is one of the tool's options
// (a value left empty shifts the next option into its place); "" if none is.
std::string swallowed(const std::vector<std::string>& arguments, size_t k,
                      const std::vector<bool>& attached) {
  const KnownOption& option = *knownOption(arguments[k]);
  for (size_t v = 0; v < static_cast<size_t>(option.values); ++v) {
    const std::string& value = arguments[k + 1 + v];
    if ((k + 1 + v < attached.size() && attached[k + 1 + v]) ||
        knownOption(value) == nullptr) {
      continue;
    }
    std::string form = longName(option) + "=" + arguments[k + 1];
    if (option.values == 2) form += "=" + arguments[k + 2];
    return swallowedValueText(arguments[k], valueWord(option, v), value, form);
  }
  return std::string();
}

// What a trailing `option` lacks, `present` of its values being there.
std::string missingValues(const KnownOption& option, size_t present) {
  const std::string words =
      present == 0 ? std::string(option.shown) : valueWord(option, present);
  return missingValueText(option.name, words);
}

// What a run of `options` lacks, given which of -i, -x and -t were found.
Missing missingPart(const Options& options, bool hasInput, bool hasPath,
                    bool hasText) {
  if (!hasInput) return Missing::kInput;
  if (!options.transformFile.empty()) return Missing::kNone;
  if (options.get) return hasPath ? Missing::kNone : Missing::kPathForGet;
  if (!options.moreEdits.empty()) {
    if (hasPath == hasText) return Missing::kNone;
    return hasPath ? Missing::kTextBesideEdit : Missing::kPathBesideEdit;
  }
  if (hasPath && hasText) return Missing::kNone;
  if (hasPath) return Missing::kText;
  return hasText ? Missing::kPath : Missing::kPathAndText;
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
  Scan scan{options, {false, false, false}};
  // The basic rule: the first -i, -x and -t with a value anywhere count,
  // and flags count where none of those has its value.
  scan.taken[0] = findOption(arguments, "-i", options.inputFile);
  scan.taken[1] = findOption(arguments, "-x", options.xpath);
  scan.taken[2] = findOption(arguments, "-t", options.replacementText);
  const std::vector<bool> isValue = basicValues(arguments);
  bool additions = false;
  for (size_t k = 1; k < arguments.size(); ++k) {
    if (isValue[k]) continue;
    const KnownOption* option = knownOption(arguments[k]);
    additions = additions || (option != nullptr && !option->basic);
  }
  if (additions) {
    // With the tool's additions, arguments are read from left to right,
    // each option taking its values first: a value is never an option
    // (-s /a -x sets /a to "-x"), and the first -i, -x, -t count.
    options.inputFile.clear();
    options.xpath.clear();
    options.replacementText.clear();
    scan.taken[0] = scan.taken[1] = scan.taken[2] = false;
  }
  for (size_t k = 1; k < arguments.size(); ++k) {
    if (!additions && isValue[k]) continue;
    const KnownOption* option = knownOption(arguments[k]);
    if (option == nullptr) {
      options.leftovers.push_back(arguments[k]);
      continue;
    }
    const size_t values = static_cast<size_t>(option->values);
    if (k + values >= arguments.size()) continue;  // a value is missing
    // A flag counts either way it is spelled; an option with values only
    // spelled short (parseRequest spells every option short).
    if (values == 0 || arguments[k] == option->name) {
      // The basic rule has found -i, -x and -t already.
      if (!additions && option->basic && values > 0) continue;
      if (option->take != nullptr && !option->take(&arguments[k + 1], scan)) {
        return false;
      }
      for (bool Options::*flag : option->sets) {
        if (flag != nullptr) options.*flag = true;
      }
    }
    k += values;
  }

  const bool hasInput = scan.taken[0], hasPath = scan.taken[1],
             hasText = scan.taken[2];
  options.extended = additions || (hasInput && options.inputFile == "-");
  options.missing = missingPart(options, hasInput, hasPath, hasText);
  return options.missing == Missing::kNone;
}

namespace {

// Why the "--" argument `argument`, which names no option of the tool as
// written, is refused: "--name=value" of an option without values, a two
// values' form that lacks one, or an unknown name.
std::string unknownLongOption(const std::string& argument) {
  const size_t equals = argument.find('=');
  if (equals != std::string::npos) {
    const std::string name = argument.substr(0, equals);
    const KnownOption* named = knownOption(name);
    if (named != nullptr && named->values == 0) return noValueText(name);
    if (named != nullptr) {
      return unsplitValueText(argument, name, named->shown);
    }
  }
  return unknown(argument.substr(0, equals));
}

}  // namespace

bool checkArguments(const std::vector<std::string>& arguments,
                    std::string& refusal, const std::vector<bool>& attached) {
  bool additions = false;
  std::string firstStray;  // an unknown short option or a leftover
  std::vector<std::string_view> seen;
  std::string twice, firstSwallowed, lacking;
  bool reads = false, edits = false, transform = false, pathOrText = false;
  for (size_t k = 1; k < arguments.size(); ++k) {
    const std::string& argument = arguments[k];
    const KnownOption* option = knownOption(argument);
    if (option == nullptr) {
      if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
        refusal = unknownLongOption(argument);
        return false;
      }
      if (firstStray.empty()) firstStray = argument;
      continue;
    }
    if (!option->basic) additions = true;
    if (option->values > 0 && k + option->values >= arguments.size()) {
      // A value is missing: refused with the additions; the usage text
      // says what is needed in the original form.
      lacking = missingValues(*option, arguments.size() - k - 1);
      break;
    }
    if (option->values > 0 && firstSwallowed.empty()) {
      firstSwallowed = swallowed(arguments, k, attached);
      if (additions && !firstSwallowed.empty()) {
        refusal = firstSwallowed;
        return false;
      }
    }
    const std::string_view name = option->name;
    if (option->use == Use::kOnce || option->use == Use::kRead) {
      if (std::find(seen.begin(), seen.end(), name) != seen.end() &&
          twice.empty()) {
        twice = std::string(name);
      }
      seen.push_back(name);
    }
    transform = transform || name == "--transform";
    pathOrText = pathOrText || name == "-x" || name == "-t";
    reads = reads || option->use == Use::kRead;
    edits = edits || option->use == Use::kEdit;
    if (option->accepts != nullptr) {
      Options ignored;
      Scan scan{ignored, {false, false, false}};
      if (!option->take(&arguments[k + 1], scan)) {
        refusal = badValueText(name, option->accepts, arguments[k + 1]);
        return false;
      }
    }
    k += static_cast<size_t>(option->values);
  }
  if (!additions) return true;
  if (!firstSwallowed.empty() || !lacking.empty()) {
    refusal = firstSwallowed.empty() ? lacking : firstSwallowed;
    return false;
  }
  if (!firstStray.empty()) {
    refusal = firstStray.size() > 1 && firstStray[0] == '-'
                  ? unknown(firstStray)
                  : leftoverText(firstStray);
    return false;
  }
  if (!twice.empty()) {
    refusal = givenTwiceText(twice);
    return false;
  }
  if (transform && (reads || edits || pathOrText)) {
    refusal = transformAloneText();
    return false;
  }
  if (reads && edits) {
    refusal = readWithEditText();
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
    std::vector<bool> attached;
    arguments = canonical(arguments, attached);
    if (!checkArguments(arguments, refusal, attached)) {
      programName = programNameFromPath(argv[0]);
      return Request::kRefused;
    }
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
      pointers.push_back(argument.c_str());
    }
    const bool complete =
        parseCommandLine(static_cast<int>(pointers.size()), pointers.data(),
                         options, programName);
    // An unknown dash argument is never ignored: a typo of a flag (-dry-run)
    // would turn a dry run into a write. A plain word left over is.
    for (const std::string& leftover : options.leftovers) {
      if (leftover.size() > 1 && leftover[0] == '-') {
        refusal = unknown(leftover);
        return Request::kRefused;
      }
    }
    return complete ? Request::kRun : Request::kUsage;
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
