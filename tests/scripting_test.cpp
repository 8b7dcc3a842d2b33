// What scripts use beside a single edit: --get, several edits with -s,
// --help and --version, attribute paths on real configuration files, and
// text in each document's own encoding. Runs the built executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "test_support.h"

namespace tagsplice {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::readBytes;
using testing_support::runTool;
using testing_support::ScratchDir;
using testing_support::toolPath;
using testing_support::ToolResult;
using testing_support::writeBytes;

#ifdef _WIN32
// An ordinary constant lets the tables choose expected values inside expressions, so both choices
// are compiled on either platform.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// What a rewritten 8-bit file holds on this platform: Windows writes every
// LF as CR LF.
std::string written(const std::string& text) {
  if (!kWindows) return text;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A line feed that already follows a CR gets no second one: "a\nb\r\n" becomes "a\r\nb\r\n".
    // The test for index 0 must come first, because there is no earlier character to look at.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Puts a zero byte after each character, which is right for ASCII only. Other characters are
// spelled out as bytes by the callers, who also put the byte order mark in front themselves.
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// The document and the expected output are std::string because some rows contain zero bytes, where
// a plain C string would end early.
struct GetCase {
  const char* label;
  std::string document;
  std::string xpath;
  int exitCode;
  std::string out;
};

// The value must be printed exactly, with no line feed added: an empty element gives empty output
// and exit code 0, which the exit code alone tells apart from a path that matches nothing.
TEST(GetTest, PrintsTheCurrentValueAndNeverWrites) {
  // UTF-16 content is printed as UTF-8: the bytes 41 01 are U+0141 and come out as C5 81. An 8-bit
  // document is printed byte for byte, even a zero byte or one that is not valid UTF-8. The
  // attribute row picks its element by key, so the first add must be passed over.
  const GetCase cases[] = {
      {"content", "<r>\n<a>old value</a>\n</r>", "/r/a", 0, "old value"},
      {"content_with_children", "<r><a>\n<b>1</b>\n</a></r>", "/r/a", 0,
       "\n<b>1</b>\n"},
      {"attribute",
       "<c><add key=\"Port\" value=\"1433\"/><add key=\"Host\" value=\"h\"/></c>",
       "/c/add[@key=Host]/@value", 0, "h"},
      {"empty", "<a></a>", "/a", 0, ""},
      {"no_match", "<r><a>x</a></r>", "/r/b", 1, ""},
      {"windows_line_ends", "<r>\r\n<a>1\r\n2</a>\r\n</r>", "/r/a", 0,
       kWindows ? "1\n2" : "1\r\n2"},
      {"utf16_document_as_utf8",
       "\xFF\xFE"s + utf16le("<r><a>") + "\x41\x01"s + utf16le("x</a></r>"),
       "/r/a", 0, "\xC5\x81x"},
      {"bytes_as_the_file_holds", "<a>\xE9\x00\xFF</a>"s, "/a", 0,
       "\xE9\x00\xFF"s},
  };
  for (const GetCase& c : cases) {
    ScratchDir dir;
    const fs::path file = dir / "f.xml";
    writeBytes(file, c.document);
    // Read before the run and compared after it, so that even a rewrite with the same bytes would
    // show if it moved the time.
    const auto oldTime = fs::last_write_time(file);
    const ToolResult result =
        runTool({"--get", "-i", file.string(), "-x", c.xpath});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.label;
    EXPECT_EQ(result.out, c.out) << c.label;
    // A failure says why in one line, even without -v.
    const std::string said = "tagsplice: " + file.string() + ": ";
    if (c.exitCode == 0) {
      EXPECT_EQ(result.err, "") << c.label;
    } else {
      EXPECT_EQ(result.err.rfind(said, 0), 0u) << c.label << result.err;
      // The first line feed must also be the last character, which proves that there is exactly
      // one line.
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << c.label;
    }
    EXPECT_EQ(readBytes(file), c.document) << c.label;
    EXPECT_EQ(fs::last_write_time(file), oldTime) << c.label;
  }
}

// One command line with several edits. "after" uses plain line feeds and is turned into the
// platform's form when compared; it stays empty for a failing row, whose file must keep the bytes
// of "before".
struct MultiCase {
  const char* label;
  std::string before;
  std::vector<std::string> arguments;  // after "-i FILE"
  int exitCode;
  std::string after;  // for exit 0
};

// Each edit works on the result of the one before it, and the file is written only if all of them
// succeed.
TEST(SeveralEditsTest, ApplyInOrderAndAllOrNothing) {
  // In the first row /r/a/b exists only once the first edit has put it there. In
  // x_and_t_come_first the -s edit stands first on the command line but needs the b that -x and -t
  // insert, so that pair must be applied before it. In the failing row the edits on either side of
  // the bad path would have worked, yet neither may reach the file. The last row joins path and
  // text in one argument, so a text of "-v" is not taken as the flag.
  const MultiCase cases[] = {
      {"second_matches_only_after_the_first",
       "<r>\n<a>old</a>\n</r>",
       {"-s", "/r/a", "\n<b>1</b>\n", "-s", "/r/a/b", "2"},
       0,
       "<r>\n<a>\n<b>2</b>\n</a>\n</r>"},
      {"three_values_at_once",
       "<c>\n<add key=\"A\" value=\"1\"/>\n<add key=\"B\" value=\"2\"/>\n"
       "<add key=\"C\" value=\"3\"/>\n</c>",
       {"-s", "/c/add[@key=A]/@value", "x", "-s", "/c/add[@key=B]/@value",
        "yy", "-s", "/c/add[@key=C]/@value", ""},
       0,
       "<c>\n<add key=\"A\" value=\"x\"/>\n<add key=\"B\" value=\"yy\"/>\n"
       "<add key=\"C\" value=\"\"/>\n</c>"},
      {"one_failing_edit_leaves_the_file",
       "<r>\n<a>1</a>\n<b>2</b>\n</r>",
       {"-s", "/r/a", "x", "-s", "/r/nothing", "y", "-s", "/r/b", "z"},
       1,
       ""},
      {"x_and_t_come_first",
       "<r>\n<a>1</a>\n</r>",
       {"-s", "/r/a/b", "inner", "-x", "/r/a", "-t", "\n<b>old</b>\n"},
       0,
       "<r>\n<a>\n<b>inner</b>\n</a>\n</r>"},
      {"each_text_in_the_documents_code_page",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><a>1</a>"
       "<b>2</b></r>",
       {"-s", "/r/a", "\xC3\xA9", "-s", "/r/b", "\xC3\xBC"},
       0,
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><a>"
       "\xE9</a><b>\xFC</b></r>"},
      {"text_may_look_like_an_option",
       "<r>\n<a>1</a>\n</r>",
       {"--set=/r/a=-v"},
       0,
       "<r>\n<a>-v</a>\n</r>"},
  };
  for (const MultiCase& c : cases) {
    ScratchDir dir;
    const fs::path file = dir / "f.xml";
    writeBytes(file, c.before);
    std::vector<std::string> arguments = {"-i", file.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolResult result = runTool(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.label;
    EXPECT_EQ(result.out, "") << c.label;
    // A failure says why in one line, even without -v.
    EXPECT_EQ(result.err.empty(), c.exitCode == 0) << c.label << result.err;
    // Success must print nothing and a failure exactly one line, so the line feeds are counted.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'),
              c.exitCode == 0 ? 0 : 1)
        << c.label;
    // A rewritten file gets the platform's line ends throughout, while a failed run must leave
    // even the original line ends alone.
    EXPECT_EQ(readBytes(file), c.exitCode == 0 ? written(c.after) : c.before)
        << c.label;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"}) << c.label;
  }
}

// The number in the message counts from 1. The first edit does match, so the message must also say
// that its result was dropped.
TEST(SeveralEditsTest, VerboseSaysWhichEditFailed) {
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  writeBytes(file, "<r>\n<a>1</a>\n</r>");
  const ToolResult result = runTool({"-i", file.string(), "-s", "/r/a", "x",
                                     "-s", "/r/b", "y", "-v"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("edit 2 (/r/b): element b not found"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("no edit was made"), std::string::npos);
}

// Each -s takes a path and a text. Here the command line ends after the path, so the run must be
// refused with the file left as it was.
TEST(SeveralEditsTest, TrailingEditWithOneArgumentIsRefused) {
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  writeBytes(file, "<a>1</a>");
  const ToolResult result = runTool({"-i", file.string(), "-s", "/a"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(testing_support::linesOf(result.err),
            "tagsplice: option -s is missing its TEXT\n");
  EXPECT_EQ(readBytes(file), "<a>1</a>");
}

TEST(HelpAndVersionTest, OnlyAsTheOneArgument) {
  // The usage text contains the program's name, so it is built from the path of the executable
  // being run. The expected text passes through written() because the captured output has CR LF on
  // Windows.
  const std::string usage =
      written(usageText(programNameFromPath(toolPath())));
  ToolResult result = runTool({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            written(helpText(programNameFromPath(toolPath()))));
  // The help must start with the whole usage text; a shorter output would also give a result other
  // than 0.
  EXPECT_EQ(result.out.compare(0, usage.size(), usage), 0);
  // The short form must print the very same text.
  EXPECT_EQ(runTool({"-h"}).out, result.out);
  result = runTool({"--version"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, written(versionText()));
  EXPECT_EQ(result.err, "");
  // Beside other arguments they are ignored, as any stray argument is.
  result = runTool({"--help", "-i", "a.xml"});
  EXPECT_EQ(result.exitCode, 1);
  // With other arguments present the help or version text must not appear; the run counts as a
  // wrong command line and prints the usage with exit code 1.
  EXPECT_EQ(result.out, usage);
  result = runTool({"--version", "-x", "/a"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, usage);
}

// -t takes the next argument whatever it looks like, so "-v" ends up in the element. Standard
// error stays empty, which shows that the same argument did not turn on the verbose output as
// well.
TEST(VerboseFlagTest, AsTheValueOfTItIsTheText) {
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  writeBytes(file, "<a>1</a>");
  const ToolResult result =
      runTool({"-i", file.string(), "-x", "/a", "-t", "-v"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(readBytes(file), "<a>-v</a>");
}

// Real configuration files: every byte but the value stays.
TEST(ConfigurationFileTest, AppConfigAndServerXml) {
  // The comment holds an entry with the same key before the real one, and its value differs. An
  // edit that took the commented entry would change "commented" and leave 1433, and the comparison
  // would fail. The Mode entry uses single quotes, which must be kept.
  const std::string appConfig =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration>\n"
      "  <!-- <add key=\"Port\" value=\"commented\"/> -->\n"
      "  <appSettings>\n"
      "    <add key=\"Server\" value=\"db1\" />\n"
      "    <add key=\"Port\" value=\"1433\"/>\n"
      "    <add key='Mode' value='fast'/>\n"
      "  </appSettings>\n</configuration>\n";
  // Several attributes here have port in their name: the one on Server comes earlier, and
  // redirectPort stands in the same tag as the target. Only the port of Connector may change.
  const std::string serverXml =
      "<?xml version=\"1.0\"?>\n<Server port=\"8005\" shutdown=\"SHUTDOWN\">\n"
      "  <Service name=\"Catalina\">\n"
      "    <Connector port=\"8080\" protocol=\"HTTP/1.1\"\n"
      "               connectionTimeout=\"20000\" redirectPort=\"8443\" />\n"
      "    <Engine name=\"Catalina\" defaultHost=\"localhost\">\n"
      "    </Engine>\n  </Service>\n</Server>\n";
  const struct {
    const char* label;
    // A reference to one of the two strings above, so those must be declared before the table and
    // live as long as it does.
    const std::string& before;
    const char* xpath;
    const char* text;
    // The text to look for and its replacement, used to build the expected file. Each "from" has
    // enough around the value to occur once in its document.
    std::string from, to;
  } cases[] = {
      {"port_entry", appConfig,
       "/configuration/appSettings/add[@key=\"Port\"]/@value", "8080",
       "value=\"1433\"", "value=\"8080\""},
      {"single_quotes_kept", appConfig,
       "/configuration/appSettings/add[@key=Mode]/@value", "slow",
       "value='fast'", "value='slow'"},
      {"connector_port", serverXml, "/Server/Service/Connector/@port", "9090",
       "Connector port=\"8080\"", "Connector port=\"9090\""},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const fs::path file = dir / "app.config";
    writeBytes(file, c.before);
    EXPECT_EQ(
        runTool({"-i", file.string(), "-x", c.xpath, "-t", c.text}).exitCode, 0)
        << c.label;
    std::string expected = c.before;
    // Replaces the first match, so a "from" that fits an earlier place would build a wrong
    // expectation. If it is not found at all, replace throws and the test fails.
    expected.replace(expected.find(c.from), c.from.size(), c.to);
    // The whole file is compared, so spacing, comments and the neighbouring entries are checked
    // along with the value.
    EXPECT_EQ(readBytes(file), written(expected)) << c.label;
  }
}

// One edit on a document in a given encoding. The strings hold raw bytes, zero bytes included, and
// the text is given as UTF-8 except in the row that tests other bytes.
struct EncodingCase {
  const char* label;
  std::string before;
  std::string xpath;
  std::string text;
  int exitCode;       // here, on this platform
  std::string after;  // for exit 0, exactly
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.label; }

class EncodingTest : public testing::TestWithParam<EncodingCase> {};

// The result is compared without written(), because no row has a line feed that lacks its CR.
TEST_P(EncodingTest, WritesOnlyWhatTheDocumentsEncodingReads) {
  const EncodingCase& c = GetParam();
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  writeBytes(file, c.before);
  const ToolResult result =
      runTool({"-i", file.string(), "-x", c.xpath, "-t", c.text});
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(readBytes(file), c.exitCode == 0 ? c.after : c.before);
  // No helper file may remain, whether the text could be converted or not.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.xml"});
}

// The literal is split before the d because a hex escape takes every hex digit that follows, and d
// is one.
const std::string kLodz = "\xC5\x81\xC3\xB3" "d\xC5\xBA";  // Łódź, UTF-8
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87";   // 中文, UTF-8
const std::string kDeclared1252 =
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>";
// Uses single quotes where the one above has double quotes, so both styles of declaration are
// read.
const std::string kDeclaredLatin1 =
    "<?xml version='1.0' encoding='ISO-8859-1'?>";

// The text must be stored in the encoding the document is read in. U+0141 becomes 41 01 in
// little-endian UTF-16, and U+4E2D becomes 4E 2D in big-endian; U+00E9 becomes the single byte E9
// in windows-1252. A lone surrogate elsewhere in the document must come through unchanged, while
// an odd number of bytes makes a UTF-16 document fail. Rows that depend on kWindows differ because
// arguments there are not plain bytes; where such a row expects exit code 1, its "after" is not
// used.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodingTest,
    testing::Values(
        EncodingCase{"utf8_plain", "<a>x</a>", "/a", kLodz + " " + kChinese, 0,
                     "<a>" + kLodz + " " + kChinese + "</a>"},
        EncodingCase{"utf8_bom", "\xEF\xBB\xBF<a>x</a>", "/a", "\xC3\xA9", 0,
                     "\xEF\xBB\xBF<a>\xC3\xA9</a>"},
        EncodingCase{"utf8_declared",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>x</a>", "/a",
                     kChinese, 0,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" +
                         kChinese + "</a>"},
        EncodingCase{"utf8_non_ascii_element_name",
                     "<r><gr\xC3\xB6\xC3\x9F" "e>1</gr\xC3\xB6\xC3\x9F" "e></r>",
                     "/r/gr\xC3\xB6\xC3\x9F" "e", "2", 0,
                     "<r><gr\xC3\xB6\xC3\x9F" "e>2</gr\xC3\xB6\xC3\x9F" "e></r>"},
        EncodingCase{"utf16le_bom", "\xFF\xFE"s + utf16le("<r><a>x</a></r>"),
                     "/r/a", kLodz, 0,
                     "\xFF\xFE"s + utf16le("<r><a>") + "\x41\x01\xF3\x00"s +
                         utf16le("d") + "\x7A\x01"s + utf16le("</a></r>")},
        EncodingCase{"utf16be_bom",
                     "\xFE\xFF\0<\0a\0>\0x\0<\0/\0a\0>"s, "/a", kChinese, 0,
                     "\xFE\xFF\0<\0a\0>\x4E\x2D\x65\x87\0<\0/\0a\0>"s},
        EncodingCase{"utf16le_non_ascii_name_and_lone_surrogate_kept",
                     "\xFF\xFE"s + "\x3D\xD8"s + utf16le("<") + "\xE4\x00"s +
                         utf16le(">x</") + "\xE4\x00"s + utf16le(">"),
                     "/\xC3\xA4", "y", 0,
                     "\xFF\xFE"s + "\x3D\xD8"s + utf16le("<") + "\xE4\x00"s +
                         utf16le(">y</") + "\xE4\x00"s + utf16le(">")},
        EncodingCase{
            "utf16_config_as_windows_tools_write_it",
            "\xFF\xFE"s +
                utf16le("<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n"
                        "<configuration>\r\n  <appSettings>\r\n"
                        "    <add key=\"Server\" value=\"db1\" />\r\n"
                        "  </appSettings>\r\n</configuration>\r\n"),
            "/configuration/appSettings/add[@key=Server]/@value", "db2", 0,
            "\xFF\xFE"s +
                utf16le("<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n"
                        "<configuration>\r\n  <appSettings>\r\n"
                        "    <add key=\"Server\" value=\"db2\" />\r\n"
                        "  </appSettings>\r\n</configuration>\r\n")},
        EncodingCase{"utf16_odd_length",
                     "\xFF\xFE"s + utf16le("<a>x</a>") + "!", "/a", "y", 1, ""},
        EncodingCase{"declared_windows_1252", kDeclared1252 + "<a>x</a>", "/a",
                     "\xC3\xA9", 0,
                     kDeclared1252 + "<a>\xE9</a>"},
        EncodingCase{"declared_iso_8859_1", kDeclaredLatin1 + "<a>x</a>", "/a",
                     "\xC3\xBC", 0,
                     kDeclaredLatin1 + "<a>\xFC</a>"},
        EncodingCase{"legacy_ansi_document", "<a>caf\xE9</a><b>x</b>", "/b",
                     "\xC3\xBC", 0,
                     kWindows ? "<a>caf\xE9</a><b>\xFC</b>"
                              : "<a>caf\xE9</a><b>\xC3\xBC</b>"},
        // A character the code page lacks is refused on both platforms.
        EncodingCase{"character_the_code_page_cannot_hold",
                     kDeclared1252 + "<a>x</a>", "/a", kChinese, 1, ""},
        // Where arguments are bytes, bytes that are no UTF-8 go in as given.
        EncodingCase{"bytes_already_in_the_code_page",
                     kDeclared1252 + "<a>x</a>", "/a", "\xE9", kWindows ? 1 : 0,
                     kDeclared1252 + "<a>\xE9</a>"},
        EncodingCase{"unknown_declared_encoding_with_non_ascii",
                     "<?xml version=\"1.0\" encoding=\"x-mystery\"?><a>x</a>",
                     "/a", "\xC3\xA9", kWindows ? 1 : 0,
                     "<?xml version=\"1.0\" encoding=\"x-mystery\"?><a>"
                     "\xC3\xA9</a>"},
        EncodingCase{"ascii_needs_no_conversion_anywhere",
                     kDeclared1252 + "<a>\xE9</a>", "/a", "plain", 0,
                     kDeclared1252 + "<a>plain</a>"}),
    [](const testing::TestParamInfo<EncodingCase>& info) {
      return std::string(info.param.label);
    });

#ifndef _WIN32
// A lone E9 is not valid UTF-8, so it has no character to convert to UTF-16 and the edit must
// fail. The same byte is accepted for the windows-1252 document above, where it can go in as
// given. Built only where arguments are bytes.
TEST(EncodingTest, BytesThatAreNotUtf8CannotGoIntoUtf16) {
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  const std::string before = "\xFF\xFE"s + utf16le("<a>x</a>");
  writeBytes(file, before);
  EXPECT_EQ(runTool({"-i", file.string(), "-x", "/a", "-t", "\xE9"}).exitCode,
            1);
  EXPECT_EQ(readBytes(file), before);
}
#endif

// The document mixes both line ends on purpose. On Windows the lone line feeds, including the one
// in the new text, gain a CR and the existing CR LF is not doubled. Elsewhere the mixture stays as
// it was.
TEST(EncodingTest, Utf16LineEndsFollowThePlatform) {
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  writeBytes(file, "\xFF\xFE"s + utf16le("<r>\n<a>x</a>\r\n</r>"));
  // Stops the test on failure, because the comparison that follows means nothing unless the edit
  // was made.
  ASSERT_EQ(runTool({"-i", file.string(), "-x", "/r/a", "-t", "1\n2"}).exitCode,
            0);
  // The platform's text is chosen first and then widened, so a CR also takes two bytes in the
  // expected file.
  EXPECT_EQ(readBytes(file),
            "\xFF\xFE"s + utf16le(kWindows ? "<r>\r\n<a>1\r\n2</a>\r\n</r>"
                                           : "<r>\n<a>1\n2</a>\r\n</r>"));
}

}  // namespace
}  // namespace tagsplice
