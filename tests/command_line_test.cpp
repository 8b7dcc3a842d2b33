#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tagsplice {
namespace {

struct ParseCase {
  const char* label;
  std::vector<const char*> argv;
  bool complete;
  Options expected;  // checked only when complete
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class ParseCommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, FindsEachOptionOnce) {
  const ParseCase& c = GetParam();
  Options options;
  std::string programName;
  const bool complete = parseCommandLine(static_cast<int>(c.argv.size()),
                                         c.argv.data(), options, programName);
  ASSERT_EQ(complete, c.complete);
  if (!complete) return;
  EXPECT_EQ(options.inputFile, c.expected.inputFile);
  EXPECT_EQ(options.xpath, c.expected.xpath);
  EXPECT_EQ(options.replacementText, c.expected.replacementText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    testing::Values(
        ParseCase{"all_three",
                  {"ts", "-i", "a.xml", "-x", "/a/b", "-t", "new"},
                  true,
                  {"a.xml", "new", "/a/b"}},
        ParseCase{"any_order",
                  {"ts", "-t", "new", "-x", "/a/b", "-i", "a.xml"},
                  true,
                  {"a.xml", "new", "/a/b"}},
        ParseCase{"first_repeat_wins",
                  {"ts", "-i", "a.xml", "-x", "/a", "-t", "new", "-t", "other"},
                  true,
                  {"a.xml", "new", "/a"}},
        ParseCase{"value_may_look_like_an_option",
                  {"ts", "-i", "-x", "/a/b", "-t", "new"},
                  true,
                  {"-x", "new", "/a/b"}},
        ParseCase{"values_are_scanned_too",
                  {"ts", "-x", "-i", "a.xml", "-t", ""},
                  true,
                  {"a.xml", "", "-i"}},
        ParseCase{"empty_text_completes",
                  {"ts", "-i", "a.xml", "-x", "/a", "-t", ""},
                  true,
                  {"a.xml", "", "/a"}},
        ParseCase{"f_is_no_option",
                  {"ts", "-f", "/q", "-i", "a.xml", "-x", "/a", "-t", "n"},
                  true,
                  {"a.xml", "n", "/a"}},
        ParseCase{"stray_arguments_ignored",
                  {"ts", "junk", "-i", "a", "more", "-x", "/a", "-t", "n", "z"},
                  true,
                  {"a", "n", "/a"}},
        ParseCase{"argv0_is_never_an_option",
                  {"-i", "-x", "/a", "-t", "n"},
                  false,
                  {}},
        ParseCase{"no_arguments", {"ts"}, false, {}},
        ParseCase{"text_without_value",
                  {"ts", "-i", "a", "-x", "/a", "-t"},
                  false,
                  {}},
        ParseCase{"case_sensitive",
                  {"ts", "-I", "a", "-x", "/a", "-t", "n"},
                  false,
                  {}},
        ParseCase{"no_prefix_match",
                  {"ts", "-in", "a", "--i", "a", "-x", "/a", "-t", "n"},
                  false,
                  {}},
        ParseCase{"missing_path", {"ts", "-i", "a", "-t", "n"}, false, {}},
        ParseCase{"f_does_not_stand_for_x",
                  {"ts", "-i", "a", "-f", "/a", "-t", "n"},
                  false,
                  {}}),
    [](const testing::TestParamInfo<ParseCase>& info) {
      return std::string(info.param.label);
    });

TEST(ParseCommandLineTest, EmptyArgumentVectorGivesNoNameAndIncomplete) {
  Options options;
  std::string programName = "stale";
  EXPECT_FALSE(parseCommandLine(0, nullptr, options, programName));
  EXPECT_EQ(programName, "");
}

TEST(FindOptionTest, LeavesValueAloneWhenNotFound) {
  std::string value = "kept";
  EXPECT_FALSE(findOption({"ts", "-x", "/a", "-i"}, "-i", value));
  EXPECT_EQ(value, "kept");
}

struct NameCase {
  const char* path;
  const char* separators;
  const char* expected;
};

TEST(ProgramNameTest, StripsDirectoryAndExtension) {
  const NameCase cases[] = {
      {"tagsplice", "/", "tagsplice"},
      {"/usr/local/bin/tagsplice", "/", "tagsplice"},
      {"./build/tagsplice.exe", "/", "tagsplice"},
      {"dir.d/tool", "/", "tool"},  // a dot in a directory is no extension
      {"tool.tar.gz", "/", "tool.tar"},
      {"", "/", ""},
      {"C:\\tools\\tagsplice.exe", "\\/:", "tagsplice"},
      {"C:tagsplice.exe", "\\/:", "tagsplice"},
      {"D:\\a\\b/tool.EXE", "\\/:", "tool"},
      {"back\\slash.exe", "/", "back\\slash"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(programNameFromPath(c.path, c.separators), c.expected)
        << "path: " << c.path;
  }
}

TEST(UsageTextTest, MatchesTheDocumentedTextByteForByte) {
  const std::string expected =
      "USAGE:\n\nts -i input-file -x xpath -t to-string\n\n"
      "-i input-file - input file to modify\n"
      "-x xpath      - xpath to locate the string to replace;\n"
      "                each part of the xpath is an xml tag;\n"
      "                each tag in the xpath must reside inside the previous"
      " tag in\n"
      "                the xpath; all but the final tag may have attributes\n"
      "-t to-string  - replacement text;\n"
      "                the text in the xpath's last tag will be replaced with\n"
      "                this text\n\n"
      "Example: ts -x /backup/destination/directory"
      " c:\\myfolder\\mysubfolder\n\n";
  EXPECT_EQ(usageText("ts"), expected);
}

}  // namespace
}  // namespace tagsplice
