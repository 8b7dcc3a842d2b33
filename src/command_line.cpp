#include "command_line.h"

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

bool parseCommandLine(int argc, const char* const* argv, Options& options,
                      std::string& programName) {
  if (argc <= 0 || argv == nullptr || argv[0] == nullptr) {
    programName.clear();
    return false;
  }
  programName = programNameFromPath(argv[0]);
  const std::vector<std::string> arguments(argv, argv + argc);
  return findOption(arguments, "-i", options.inputFile) &&
         findOption(arguments, "-x", options.xpath) &&
         findOption(arguments, "-t", options.replacementText);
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

}  // namespace tagsplice
