// tagsplice: replaces the content of one element of an XML file in place.
// Prints nothing but the usage text; the exit status tells the outcome.
#include <cstdio>
#include <string>

#include "command_line.h"
#include "edit_run.h"

int main(int argc, char** argv) {
  tagsplice::Options options;
  std::string programName;
  if (!tagsplice::parseCommandLine(argc, argv, options, programName)) {
    const std::string usage = tagsplice::usageText(programName);
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fflush(stdout);
    return 1;
  }
  return tagsplice::runEdit(options) ? 0 : 1;
}
