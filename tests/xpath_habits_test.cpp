// Paths written as XPath users write them, the reason a miss gives, and
// edits that settle: a second run of the same command finds what the first
// one wrote and changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "edit_run.h"
#include "outcome.h"
#include "reason_text.h"
#include "strict_path.h"
#include "strict_walk.h"

namespace tagsplice {
namespace {

// Checks paths and edits at two levels. The first tests parse a path with parseStrictPath and
// either select with walkStrict, comparing opening-tag offsets in the constant document below, or
// check the reason and column of a refused path. The later ones go through editDocument, which
// returns an Outcome, writes the edited text and fills a RunReport that describe turns into a line
// of text. Where the reason code is not enough, a test takes the typed facts from the Outcome.
// Many expected texts carry line and column numbers, so changing a document's layout changes them
// too.
const char kProperties[] =
    "<configuration>\n"
    "  <property k='1'><name>a</name><value>1</value></property>\n"
    "  <property k='2'><name>fs.defaultFS</name><value>2</value></property>\n"
    "  <property><name>c</name><value>3</value><final/></property>\n"
    "  <other/>\n"
    "</configuration>\n";

// The opening tags the path selects in kProperties (empty on any failure).
std::vector<size_t> selection(const std::string& xpath) {
  StrictPath path;
  StrictResult result;
  std::vector<size_t> opens;
  // The walk needs the path that parsing fills in, so the order of the two calls matters; || skips
  // the walk when the parse failed.
  if (!parseStrictPath(xpath, path).ok() ||
      !walkStrict(kProperties, path, result).ok()) {
    return opens;
  }
  for (const Target& target : result.targets) opens.push_back(target.openBegin);
  return opens;
}

TEST(XPathHabitsTest, EachHabitSelectsWhatItsPlainFormSelects) {
  // A condition works on what the one before it left: [@k][last()] gives the second property,
  // though [last()] alone gives the third. In the != rows an absent attribute does not count as
  // different, so [@k!='1'] leaves out the third property. The text of the first property is that
  // of its children joined, a and 1 as a1.
  const struct {
    const char* habit;
    const char* plain;  // the same selection written without the habit
    size_t count;
  } cases[] = {
      {"/configuration/property[name = 'a']", "/configuration/property[1]", 1},
      {"/configuration/property[ name='a' ]", "/configuration/property[1]", 1},
      {"/configuration/property[ @k = \"2\" ]", "/configuration/property[2]",
       1},
      {"/configuration/property[name=fs.defaultFS ]",
       "/configuration/property[2]", 1},
      {"/configuration/property/name[text()='c']",
       "/configuration/property[3]/name", 1},
      {"/configuration/property[name/text()='c']", "/configuration/property[3]",
       1},
      {"/configuration/property[last()]", "/configuration/property[3]", 1},
      {"/configuration/property[last()][1][last()]",
       "/configuration/property[3]", 1},
      {"/configuration/property[@k][last()]", "/configuration/property[2]", 1},
      {"/configuration/*[last()]", "/configuration/other", 1},
      {"/configuration/property[name and final]", "/configuration/property[3]",
       1},
      {"/configuration/property[@k and value=1]", "/configuration/property[1]",
       1},
      {"/configuration/property[@k='2' and name='fs.defaultFS' and value=2]",
       "/configuration/property[2]", 1},
      {"/configuration/property[name!='a']/name", nullptr, 2},
      {"/configuration/property[@k!='1']", "/configuration/property[2]", 1},
      {"/configuration/property[.!='a1']/value", nullptr, 2},
      {"/configuration/property[value!=1][value!=2]",
       "/configuration/property[3]", 1},
  };
  for (const auto& c : cases) {
    const std::vector<size_t> habit = selection(c.habit);
    // The count is checked by itself because selection returns an empty list on failure, and two
    // failed paths would compare equal. For rows without a plain form it is the whole check.
    EXPECT_EQ(habit.size(), c.count) << c.habit;
    if (c.plain != nullptr) EXPECT_EQ(habit, selection(c.plain)) << c.habit;
  }
}

TEST(XPathHabitsTest, WhatTheGrammarLacksIsNamedWithItsColumn) {
  // Columns count from 1: in /a/b[@n>1] the bracket is 5, @ is 6 and > is 8. For [last()][2] the
  // column is 4, the start of the step's name, not the place of the second position.
  const struct {
    const char* xpath;
    size_t column;
    const char* says;
  } cases[] = {
      {"/a/b[contains(name,'x')]", 6, "the function 'contains()'"},
      {"/a/b[position()=1]", 6, "the function 'position()'"},
      {"/a/b[not(@k)]", 6, "the function 'not()'"},
      {"/a/b[@k='1' or @k='2']", 13, "'or'"},
      {"/a/b[name=x or name=y]", 13, "'or'"},
      {"/a/b|/a/c", 5, "'|'"},
      {"/a/b/../c", 6, "'..'"},
      {"/a/b/@*", 6, "'@*'"},
      {"/a/b[@*='x']", 6, "'@*'"},
      {"/a/child::b", 4, "the axis 'child::'"},
      {"/a/b[@n>1]", 8, "the comparison '>'"},
      {"/a/b[@n<=1]", 8, "the comparison '<='"},
      {"/a/b/text()", 6, "'text()' as a step"},
      {"/a/b[c//d=1]", 7, "'//' inside a condition"},
      {"/a/b[last()][2]", 4, "a position other than 1 after [last()]"},
      {"/a/b[text()]", 12, "'text()' needs '=' and a value"},
      {"/a/b[name='x' @k]", 15, "expected ']' or 'and'"},
  };
  for (const auto& c : cases) {
    StrictPath path;
    const Outcome outcome = parseStrictPath(c.xpath, path);
    ASSERT_EQ(outcome.reason, Reason::kPathSyntax) << c.xpath;
    const std::string text = reasonText(outcome);
    // The problem: what follows "... at column N: ".
    const std::string problem = text.substr(text.find(": ") + 2);
    const PathSyntaxFacts* facts = outcome.get<PathSyntaxFacts>();
    ASSERT_NE(facts, nullptr) << c.xpath;
    EXPECT_EQ(facts->column, c.column) << c.xpath << ": " << text;
    // Searched in the problem alone, so that a match in the text before the colon cannot satisfy
    // it.
    EXPECT_NE(problem.find(c.says), std::string::npos)
        << c.xpath << ": " << text;
  }
}

// The -v line of a run over `document` (one edit), without the prefix.
std::string reasonOf(const std::string& document, Options options) {
  // options came by value, so this does not reach the caller, who may use the same Options for
  // further runs.
  options.verbose = true;
  std::string edited, value;
  RunReport report;
  editDocument(document, options, edited, value, report);
  std::string text = describe(report, "t", "f");
  const std::string prefix = "t: f: ";
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(MissReasonTest, NamesTheStepThatSelectsNothingAndWhere) {
  // Expected positions depend on this layout: the first property opens at 2:3, the second at 6:3
  // and its value at 8:5, counted from 1.
  const std::string hadoop =
      "<configuration>\n"
      "  <property>\n    <name>a</name>\n    <value>1</value>\n"
      "  </property>\n"
      "  <property>\n    <name>fs.defaultFS</name>\n    <value>2</value>\n"
      "  </property>\n"
      "</configuration>\n";
  // For a missing child step the reason names the step, the elements it was sought in and how many
  // elements of that name were there. In "two_conditions" each property meets one condition, name
  // a or value 2, but neither meets both, so the two are reported together.
  const struct {
    const char* label;
    const char* xpath;
    bool plain;  // without --strict
    const char* reason;
  } cases[] = {
      {"condition_misspelt", "/configuration/property[name=fs.defualtFS]/value",
       false,
       "nothing matches property[name=fs.defualtFS] inside /configuration (at "
       "1:1); 2 property elements there, none with name fs.defualtFS"},
      {"name_misspelt", "/configuration/propery/value", false,
       "nothing matches propery inside /configuration (at 1:1); no propery "
       "element there"},
      {"several_parents", "/configuration/property/valu", false,
       "nothing matches valu inside /configuration/property (2 elements, the "
       "first at 2:3); no valu element there"},
      {"below", "/configuration//value[.=9]", false,
       "nothing matches value[.=9] below /configuration (at 1:1); 2 value "
       "elements there, none with text 9"},
      {"two_conditions", "/configuration/property[name=a][value=2]", false,
       "nothing matches property[name=a][value=2] inside /configuration (at "
       "1:1); 2 property elements there, none with name a and value 2"},
      {"wrong_document_element", "/wrongroot/a", false,
       "nothing matches /wrongroot: the document element is <configuration>"},
      {"document_element_condition", "/configuration[@v=1]/a", false,
       "nothing matches /configuration[@v=1]: the document element "
       "<configuration> is not one with @v 1"},
      {"any_depth_first", "//nowhere", false,
       "nothing matches //nowhere; no nowhere element in the document"},
      {"attribute_of_found_element", "/configuration/property[2]/@k", false,
       "attribute k not found in the opening tag of property at 6:3 (nothing "
       "is added)"},
      {"plain_walk_hint", "/configuration/property[name=fs.defaultFS]/value",
       true, "--strict finds it at 8:5"},
  };
  for (const auto& c : cases) {
    Options options;
    options.strict = !c.plain;
    options.xpath = c.xpath;
    options.replacementText = "x";
    const std::string said = reasonOf(hadoop, options);
    // The plain walk's line may carry other text besides the hint, so the hint is searched for; a
    // strict reason must match to the last character.
    if (c.plain) {
      EXPECT_NE(said.find(c.reason), std::string::npos)
          << c.label << ": " << said;
    } else {
      EXPECT_EQ(said, c.reason) << c.label;
    }
  }
}

TEST(MissReasonTest, PlainWalkHintOnlyWhereStrictFindsOne) {
  Options options;
  options.xpath = "/r/a";
  options.replacementText = "x";
  // <a/> has no content for the plain walk; --strict finds it.
  EXPECT_NE(
      reasonOf("<r>\n<a/>\n</r>", options).find("; --strict finds it at 2:1"),
      std::string::npos);
  // Two of them: no hint.
  EXPECT_EQ(reasonOf("<r><a/><a/></r>", options).find("--strict finds"),
            std::string::npos);
  // Not there at all: no hint.
  options.xpath = "/r/b";
  EXPECT_EQ(reasonOf("<r><a/></r>", options).find("--strict finds"),
            std::string::npos);
}

// An edit whose new value undoes a condition of its own path is refused:
// the next run would not find what it wrote.
TEST(SettleTest, AnEditThatUndoesItsOwnConditionIsRefused) {
  // In the refused rows the edit would make its own path select something else. With
  // "ancestor_text_tested", setting b to y turns the text of its parent a into y too, so [.='x']
  // no longer holds; with "markup_adds_a_match", //a would find two elements instead of one.
  // Writing the value the condition asks for is accepted, and so is "other_child_set_is_fine",
  // because value is not the child tested.
  const struct {
    const char* label;
    const char* document;
    const char* xpath;
    const char* text;
    bool create;
    Reason reason;
    // Empty for "markup_adds_a_match", whose path has no condition to name; the accepted rows
    // leave it unread.
    const char* condition;  // named in the reason (kUnsettled)
  } cases[] = {
      {"create_replaces_the_child_tested", "<b><beers/></b>",
       "/b/beers/beer[brand='Duvel']", "Strong", true, Reason::kUnsettled,
       "[brand='Duvel']"},
      {"replace_removes_the_child_tested",
       "<b><beer><brand>Duvel</brand></beer></b>", "/b/beer[brand='Duvel']",
       "Strong", false, Reason::kUnsettled, "[brand='Duvel']"},
      {"own_text_changed", "<r><item>q</item></r>", "/r/item[.='q']", "r",
       false, Reason::kUnsettled, "[.='q']"},
      {"own_text_created", "<r/>", "/r/item[.='q']", "r", true,
       Reason::kUnsettled, "[.='q']"},
      {"attribute_tested_and_set", "<r><a k='1'/></r>", "/r/a[@k='1']/@k", "2",
       false, Reason::kUnsettled, "[@k='1']"},
      {"attribute_tested_and_made", "<r><a/></r>", "/r/a[@k='1']/@k", "2", true,
       Reason::kUnsettled, "[@k='1']"},
      {"ancestor_text_tested", "<r><a><b>x</b></a></r>", "/r/a[.='x']/b", "y",
       false, Reason::kUnsettled, "[.='x']"},
      {"markup_adds_a_match", "<r><a/></r>", "//a", "<a/>", false,
       Reason::kUnsettled, ""},
      {"same_value_set_is_fine", "<r><item>q</item></r>", "/r/item[.='q']", "q",
       false, Reason::kOk, ""},
      {"same_attribute_set_is_fine", "<r><a k='1'/></r>", "/r/a[@k='1']/@k",
       "1", false, Reason::kOk, ""},
      {"other_child_set_is_fine",
       "<r><p><name>n</name><value>1</value></p></r>", "/r/p[name=n]/value",
       "2", true, Reason::kOk, ""},
  };
  for (const auto& c : cases) {
    Options options;
    options.strict = true;
    options.create = c.create;
    options.xpath = c.xpath;
    options.replacementText = c.text;
    std::string edited, value;
    RunReport report;
    const Outcome outcome =
        editDocument(c.document, options, edited, value, report);
    EXPECT_EQ(outcome.reason, c.reason) << c.label;
    if (c.reason == Reason::kUnsettled) {
      const UnsettledFacts* facts = outcome.get<UnsettledFacts>();
      ASSERT_NE(facts, nullptr) << c.label;
      EXPECT_EQ(facts->condition, c.condition) << c.label;
    }
  }
}

TEST(SettleTest, AValueAlreadyThereIsNoChange) {
  // Sameness is judged on the text after escapes are resolved: &#38; and &amp; both read as &, and
  // &#65; reads as A. Setting an empty text on <a /> must not open it up into a pair of tags.
  const struct {
    const char* label;
    const char* document;
    const char* xpath;
    const char* text;
  } cases[] = {
      {"empty_on_empty_element", "<r><a /></r>", "/r/a", ""},
      {"same_bytes", "<r><a>x</a></r>", "/r/a", "x"},
      {"same_text_other_escape", "<r><a>it&apos;s &#38;</a></r>", "/r/a",
       "it's &amp;"},
      {"same_attribute_other_escape", "<r><a k='&#65;'/></r>", "/r/a/@k", "A"},
  };
  for (const auto& c : cases) {
    Options options;
    options.strict = true;
    options.xpath = c.xpath;
    options.replacementText = c.text;
    std::string edited, value;
    RunReport report;
    ASSERT_TRUE(editDocument(c.document, options, edited, value, report).ok())
        << c.label;
    // Compared byte for byte, so the document's own spelling of an escape must survive; changed is
    // checked apart, because it could be set even when the bytes agree.
    EXPECT_EQ(edited, c.document) << c.label;
    EXPECT_FALSE(report.changed) << c.label;
  }
}

TEST(VerboseLinesTest, CreateAndDeleteSayTheLinesTheyChange) {
  const std::string document =
      "<c>\n"
      "  <a>1</a>\n"
      "  <s></s>\n"
      "  <e/>\n"
      "  <d>x</d>\n"
      "</c>\n";
  const struct {
    const char* label;
    EditRequest edit;
    const char* said;
  } cases[] = {
      {"child_after_last", {"/c/b", "2"}, "made /c/b, line 6"},
      {"into_empty_parent", {"/c/s/t", "2"}, "made /c/s/t, line 4"},
      {"chain", {"/c/x/y", "2"}, "made /c/x/y, lines 6-8"},
      {"into_empty_element", {"/c/e/f", "2"}, "made /c/e/f, line 5"},
      {"attribute", {"/c/d/@k", "2"}, "made /c/d/@k, line 5"},
      {"delete_one_line", {"/c/d", "", true}, "deleted /c/d, line 5"},
  };
  for (const auto& c : cases) {
    Options options;
    options.strict = options.create = options.verbose = true;
    // The edit is given through moreEdits and xpath stays unset, so this also covers a run with
    // nothing but listed edits.
    options.moreEdits.push_back(c.edit);
    std::string edited, value;
    RunReport report;
    ASSERT_TRUE(editDocument(document, options, edited, value, report).ok())
        << c.label;
    // The whole text is compared, prefix and newline included, which also shows that one edit says
    // one line.
    EXPECT_EQ(describe(report, "t", "f"), std::string("t: f: ") + c.said + "\n")
        << c.label << "\n"
        << edited;
  }
}

}  // namespace
}  // namespace tagsplice
