// Edits whose size the command line cannot carry, run in-process.
#include <gtest/gtest.h>

#include <string>

#include "edit_run.h"
#include "file_io.h"
#include "test_support.h"
#include "text_encoding.h"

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

// A document large enough to be read over slices on worker threads, with
// comments and CDATA sections that hold what looks like tags, and a
// prefixed element now and then (which the one lexer must read).
std::string largeDocument() {
  std::string document = "<?xml version=\"1.0\"?>\n<config xmlns:p=\"u\">\n";
  for (int i = 0; document.size() < (size_t{9} << 20); ++i) {
    document += "  <item id=\"" + std::to_string(i) +
                "\" kind=\"filler\"><name>text " + std::to_string(i) +
                "</name><v>42</v></item>\n";
    if (i % 5000 == 17)
      document += "  <!-- <item id=\"1\"> --><![CDATA[</v>]]>\n";
    if (i % 7000 == 3) document += "  <p:x a=\"1\"/>\n";
  }
  document += "  <e1><e2>old</e2></e1>\n</config>\n";
  return document;
}

// Strict edits of a large document, in UTF-8 and in UTF-16 of both byte
// orders: the file holds the document with exactly the one content changed.
TEST(LargeEditTest, StrictEditsOfLargeDocumentsChangeOnlyTheirTarget) {
  const std::string document = largeDocument();
  struct Case {
    const char* xpath;
    const char* old;  // the content replaced, found once from `after`
    const char* after;
  };
  const Case cases[] = {
      {"/config/e1/e2", "old", "<e2>"},
      {"/config/item[@id='77777']/v", "42", "<item id=\"77777\""},
      {"/config/item[last()]/name", "text ", "<item id=\""},
      {"/config/p:x[1]/@a", "1", "<p:x a=\""},
  };
  for (const Case& c : cases) {
    for (const char* form : {"utf-8", "utf-16le", "utf-16be"}) {
      SCOPED_TRACE(std::string(c.xpath) + " in " + form);
      const std::string_view f = form;
      std::string bytes = document;
      if (f != "utf-8") {
        const bool big = f == "utf-16be";
        bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        ASSERT_TRUE(utf16FromWorkingText(document, big, bytes));
      }
      ScratchDir dir;
      const auto file = dir / "f.xml";
      writeBytes(file, bytes);
      Options options;
      options.inputFile = file.string();
      options.xpath = c.xpath;
      options.strict = true;
      options.replacementText = "NEW";
      RunReport report;
      std::string value;
      ASSERT_TRUE(runEdit(options, report, value).ok());
      std::string after = readBytes(file);
      if (f != "utf-8") {
        std::string text;
        ASSERT_TRUE(
            workingTextFromUtf16(after.substr(2), f == "utf-16be", text));
        after = text;
      }
      // Where the target's content stands: after the last `after` for
      // [last()], the first otherwise.
      const std::string_view xpath = c.xpath;
      size_t at = xpath.find("last()") != std::string_view::npos
                      ? document.rfind(c.after)
                      : document.find(c.after);
      ASSERT_NE(at, std::string::npos);
      at = document.find(c.old, at);
      const std::string_view old = c.old;
      size_t end = at + old.size();
      if (xpath.find("name") != std::string_view::npos) {
        end = document.find('<', at);
      }
      const std::string expected =
          document.substr(0, at) + "NEW" + document.substr(end);
      ASSERT_EQ(after.size(), expected.size());
      ASSERT_TRUE(after == expected);
    }
  }
}

// Several edits of a large document in one run, plain and strict, found
// side by side: the file each run gives equals the one of a run per edit.
TEST(LargeEditTest, SeveralEditsOfALargeDocumentEqualOneRunPerEdit) {
  const std::string document = largeDocument();
  const std::vector<EditRequest> edits = {
      {"/config/e1/e2", "a"},
      {"/config/item[@id=77777]/@kind", "b"},
      {"/config/item[@id=123]/name", "c"},
      {"/config/item[@id=123]/v", "d"},
  };
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict" : "plain");
    ScratchDir dir;
    const auto together = dir / "together.xml";
    const auto apart = dir / "apart.xml";
    writeBytes(together, document);
    writeBytes(apart, document);
    Options options;
    options.inputFile = together.string();
    options.strict = strict;
    options.moreEdits = edits;
    RunReport report;
    std::string value;
    ASSERT_TRUE(runEdit(options, report, value).ok());
    for (const EditRequest& edit : edits) {
      Options one;
      one.inputFile = apart.string();
      one.strict = strict;
      one.xpath = edit.xpath;
      one.replacementText = edit.replacementText;
      RunReport oneReport;
      ASSERT_TRUE(runEdit(one, oneReport, value).ok()) << edit.xpath;
    }
    const std::string a = readBytes(together);
    const std::string b = readBytes(apart);
    ASSERT_TRUE(a != document);
    ASSERT_TRUE(a == b);
  }
}

// The head of a large file is copied while the run plans: an edit at its
// very start, one that makes the file shorter or longer, and several
// spread over it each give exactly the content a fresh file would hold.
TEST(LargeEditTest, HeadCopiedWhileThePlanIsMadeLeavesExactlyTheNewContent) {
  const std::string document = largeDocument();
  const size_t first = document.find("<name>") + 6;
  const size_t firstEnd = document.find("</name>", first);
  const size_t last = document.rfind("old");
  struct Case {
    const char* label;
    bool strict;  // a walk long enough for the whole file to be copied
    std::vector<EditRequest> edits;
    std::string expected;
  };
  const std::string longer(3u << 20, 'L');  // longer than a copy's stretch
  const std::vector<Case> cases = {
      {"first element emptied",
       false,
       {{"/config/item/name", ""}},
       document.substr(0, first) + document.substr(firstEnd)},
      {"first element longer",
       false,
       {{"/config/item/name", longer}},
       document.substr(0, first) + longer + document.substr(firstEnd)},
      {"last element shorter",
       false,
       {{"/config/e1/e2", ""}},
       document.substr(0, last) + document.substr(last + 3)},
      {"first and last",
       false,
       {{"/config/item/name", "a"}, {"/config/e1/e2", "b"}},
       document.substr(0, first) + "a" +
           document.substr(firstEnd, last - firstEnd) + "b" +
           document.substr(last + 3)},
      {"strict, last element shorter",
       true,
       {{"/config/e1/e2", ""}},
       document.substr(0, last) + document.substr(last + 3)},
      {"strict, first element emptied",
       true,
       {{"/config/item[1]/name", ""}},
       document.substr(0, first) + document.substr(firstEnd)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const auto file = dir / "f.xml";
    writeBytes(file, document);
    Options options;
    options.inputFile = file.string();
    options.strict = c.strict;
    options.moreEdits = c.edits;
    RunReport report;
    std::string value;
    ASSERT_TRUE(runEdit(options, report, value).ok());
    const std::string after = readBytes(file);
    // Windows writes a plain edit's text file with CR LF line ends.
    const std::string expected =
        kCrLfLineEnds && !c.strict ? lfToCrLf(c.expected) : c.expected;
    ASSERT_EQ(after.size(), expected.size());
    ASSERT_TRUE(after == expected);
  }
}

// A large document malformed deep inside: the strict edit fails where the
// one lexer fails, and the file is left as it was.
TEST(LargeEditTest, MalformedLargeDocumentFailsAndStaysUntouched) {
  std::string document = largeDocument();
  const size_t middle = document.find("<item", document.size() / 2);
  document.insert(middle, "<bad></wrong>");
  ScratchDir dir;
  const auto file = dir / "f.xml";
  writeBytes(file, document);
  Options options;
  options.inputFile = file.string();
  options.xpath = "/config/e1/e2";
  options.strict = true;
  options.replacementText = "NEW";
  RunReport report;
  std::string value;
  const Outcome outcome = runEdit(options, report, value);
  EXPECT_EQ(outcome.reason, Reason::kMismatchedClose);
  EXPECT_EQ(outcome.at.offset, middle + 5);
  EXPECT_TRUE(readBytes(file) == document);
}

}  // namespace
}  // namespace tagsplice
