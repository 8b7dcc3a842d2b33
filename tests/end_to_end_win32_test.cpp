// End-to-end cases for the Windows build, where files are text: CR LF is
// read as LF and every LF is written back as CR LF.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "command_line.h"
#include "test_support.h"

namespace tagsplice {
namespace {

using testing_support::readBytes;
using testing_support::runTool;
using testing_support::ScratchDir;
using testing_support::writeBytes;

struct LineEndCase {
  const char* label;
  std::string before;
  std::string after;
};

TEST(WindowsEndToEndTest, RewritesLineEndsAsCrLf) {
  const LineEndCase cases[] = {
      {"lf_becomes_crlf", "<r>\n<a>old</a>\n</r>\n",
       "<r>\r\n<a>new</a>\r\n</r>\r\n"},
      {"crlf_stays", "<r>\r\n<a>old</a>\r\n</r>\r\n",
       "<r>\r\n<a>new</a>\r\n</r>\r\n"},
      {"lone_cr_stays", "<r>\r<a>old</a>\r\n</r>", "<r>\r<a>new</a>\r\n</r>"},
      {"eof_byte_is_data", std::string("<r>\x1a\n<a>old</a>\x1a tail\n</r>"),
       std::string("<r>\x1a\r\n<a>new</a>\x1a tail\r\n</r>")},
  };
  for (const LineEndCase& c : cases) {
    ScratchDir dir;
    writeBytes(dir / "f.xml", c.before);
    EXPECT_EQ(
        runTool({"-i", (dir / "f.xml").string(), "-x", "/r/a", "-t", "new"})
            .exitCode,
        0)
        << c.label;
    EXPECT_EQ(readBytes(dir / "f.xml"), c.after) << c.label;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"}) << c.label;
  }
}

TEST(WindowsEndToEndTest, ReadOnlyFileFailsUnchanged) {
  ScratchDir dir;
  const std::string before = "<r>\r\n<a>old</a>\r\n</r>\r\n";
  writeBytes(dir / "f.xml", before);
  const std::string path = (dir / "f.xml").string();
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(runTool({"-i", path, "-x", "/r/a", "-t", "new"}).exitCode, 1);
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readBytes(dir / "f.xml"), before);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"});
}

TEST(WindowsEndToEndTest, HardLinkedFileChangesThroughBothNames) {
  ScratchDir dir;
  writeBytes(dir / "one.xml", "<r>\n<a>old</a>\n</r>\n");
  const std::string one = (dir / "one.xml").string();
  const std::string two = (dir / "two.xml").string();
  ASSERT_TRUE(::CreateHardLinkA(two.c_str(), one.c_str(), nullptr));
  for (const char* text : {"a much longer text", ""}) {
    ASSERT_EQ(runTool({"-i", one, "-x", "/r/a", "-t", text}).exitCode, 0);
    const std::string expected =
        "<r>\r\n<a>" + std::string(text) + "</a>\r\n</r>\r\n";
    EXPECT_EQ(readBytes(dir / "one.xml"), expected);
    EXPECT_EQ(readBytes(dir / "two.xml"), expected);
  }
}

TEST(WindowsEndToEndTest, ProgramNameComesFromABackslashPath) {
  EXPECT_EQ(programNameFromPath("C:\\tools\\tagsplice.exe"), "tagsplice");
  EXPECT_EQ(programNameFromPath("tools/sub\\tagsplice.EXE"), "tagsplice");
}

}  // namespace
}  // namespace tagsplice
