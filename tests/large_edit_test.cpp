// Edits whose size the command line cannot carry, run in-process.
#include <gtest/gtest.h>

#include <string>

#include "edit_run.h"
#include "test_support.h"

namespace tagsplice {
namespace {

using testing_support::readBytes;
using testing_support::ScratchDir;
using testing_support::writeBytes;

TEST(LargeEditTest, HundredMegabyteReplacementIsWrittenWhole) {
  ScratchDir dir;
  const auto file = dir / "f.xml";
  writeBytes(file, "<r><a>old</a><b>kept</b></r>");
  Options options;
  options.inputFile = file.string();
  options.xpath = "/r/a";
  options.replacementText.assign(100u << 20, 'x');
  options.replacementText.front() = '[';
  options.replacementText.back() = ']';
  RunReport report;
  std::string value;
  ASSERT_TRUE(runEdit(options, report, value).ok());
  const std::string after = readBytes(file);
  const std::string head = "<r><a>[";
  const std::string tail = "]</a><b>kept</b></r>";
  ASSERT_EQ(after.size(), options.replacementText.size() + 25);
  EXPECT_EQ(after.substr(0, head.size()), head);
  EXPECT_EQ(after.substr(after.size() - tail.size()), tail);
  EXPECT_EQ(after.find_first_not_of('x', head.size()),
            after.size() - tail.size());
}

}  // namespace
}  // namespace tagsplice
