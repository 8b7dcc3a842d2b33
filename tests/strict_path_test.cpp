// The strict path grammar: paths written as XPath users write them select
// what their plain forms select, and what the grammar lacks is named with
// its column.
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

// Runs path texts through parseStrictPath and checks three things: what a path selects, how a
// refused path is reported, and what the parsed steps hold. For selections, each path is parsed
// and walked over this one small document, and the offsets of the opening tags found are compared
// with those of a plainer path. For refusals, the column comes from the facts in the outcome and
// the wording from reasonText. The document has three property elements that differ in their
// attribute and children, so that a condition can single out one of them.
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
  if (!parseStrictPath(xpath, path).ok() ||
      !walkStrict(kProperties, path, result).ok()) {
    return opens;
  }
  for (const Target& target : result.targets) opens.push_back(target.openBegin);
  return opens;
}

TEST(XPathHabitsTest, EachHabitSelectsWhatItsPlainFormSelects) {
  const struct {
    const char* habit;
    const char* plain;  // the same selection written without the habit
    // Needed beside the comparison: selection() gives an empty list on failure, so two paths that
    // both fail would compare as equal.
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
      {"/configuration/property[name='c']/value/text()",
       "/configuration/property[3]/value", 1},
      {"/configuration/property/name/text()", "/configuration/property/name",
       3},
      {"//value/text()", "//value", 3},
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
  // Rows without a plain form are checked by count alone. In the row with .!='a1' the text of an
  // element is that of its children joined: the first property gives a and 1, so a1, and is left
  // out, while the other two are selected. With [@k][last()] the last is taken among the two that
  // have k, hence property 2.
  for (const auto& c : cases) {
    const std::vector<size_t> habit = selection(c.habit);
    EXPECT_EQ(habit.size(), c.count) << c.habit;
    if (c.plain != nullptr) EXPECT_EQ(habit, selection(c.plain)) << c.habit;
  }
}

TEST(XPathHabitsTest, WhatTheGrammarLacksIsNamedWithItsColumn) {
  // Columns count from 1 and point at the part that is refused: in /a/b[@n>1] the @ is at 6, n at
  // 7 and > at 8. Where something is absent, the column is the place it was expected: for
  // /a/b[text()] that is the closing bracket at 12.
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
      {"/a/b/text()/c", 6, "'text()' as a step"},
      {"/a//text()", 5, "'text()' as a step"},
      {"/text()", 2, "'text()' as a step"},
      {"/a/text()[1]", 4, "'text()' as a step"},
      {"/a/@b/text()", 4, "'@b' must be the last step"},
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
    // The facts are read through a pointer that may be null, so this has to stop the test before
    // the column is read.
    ASSERT_NE(facts, nullptr) << c.xpath;
    EXPECT_EQ(facts->column, c.column) << c.xpath << ": " << text;
    EXPECT_NE(problem.find(c.says), std::string::npos)
        << c.xpath << ": " << text;
  }
}

TEST(StrictPathTest, ParsesStepsAndConditions) {
  StrictPath path;
  ASSERT_TRUE(
      parseStrictPath("/a//b[@k='x]/y'][c/@d=\"1\"][2][.=v]/*/@z", path).ok());
  // The closing @z is no step: it is kept in path.attribute, which leaves a, b and * as the three
  // steps.
  ASSERT_EQ(path.steps.size(), 3u);
  EXPECT_FALSE(path.steps[0].anyDepth);
  EXPECT_TRUE(path.steps[1].anyDepth);
  // This refers into path, and the loop below hands the same path to the parser again, so the
  // conditions must be checked before it.
  const std::vector<Predicate>& p = path.steps[1].predicates;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].attribute, "k");
  // Inside quotes a bracket or slash is part of the value and ends neither the condition nor the
  // step.
  EXPECT_EQ(p[0].value, "x]/y");
  EXPECT_EQ(p[1].children, std::vector<std::string>{"c"});
  EXPECT_EQ(p[1].attribute, "d");
  EXPECT_EQ(p[2].kind, Predicate::Kind::kPosition);
  EXPECT_EQ(p[2].position, 2u);
  EXPECT_TRUE(p[3].self());
  EXPECT_TRUE(path.steps[2].anyName());
  EXPECT_EQ(path.attribute, "z");
  // Among these, [0] is refused because positions count from 1, and /a/@x/b because an attribute
  // can only come last.
  const char* bad[] = {"/a[",     "/a[0]",     "/a]",  "/@x",
                       "/a/@x/b", "/a[@k='x]", "/a//", "/a[.]"};
  for (const char* text : bad) {
    EXPECT_EQ(parseStrictPath(text, path).reason, Reason::kPathSyntax) << text;
  }
}

}  // namespace
}  // namespace tagsplice
