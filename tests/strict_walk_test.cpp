// The strict walk: paths read as an XPath subset over the document read as
// markup, every byte outside the edit kept. Each case edits (or reads) one
// document in memory and shows the result or the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "edit_run.h"
#include "markup_lexer.h"
#include "outcome.h"
#include "reason_text.h"
#include "strict_path.h"

namespace tagsplice {
namespace {

using namespace std::string_literals;

struct StrictCase {
  const char* label;
  std::string document;
  std::string xpath;
  Reason reason;
  std::string expected;  // the document after setting "NEW" (kOk)
};

void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.label; }

std::string edited(const std::string& document, const Options& options,
                   Outcome& outcome) {
  std::string result, value;
  RunReport report;
  outcome = editDocument(document, options, result, value, report);
  return outcome.ok() ? (options.get ? value : result) : std::string();
}

class StrictWalkTest : public testing::TestWithParam<StrictCase> {};

TEST_P(StrictWalkTest, EditsWhatThePathMeansOrSaysWhy) {
  const StrictCase& c = GetParam();
  Options options;
  options.strict = true;
  options.xpath = c.xpath;
  options.replacementText = "NEW";
  Outcome outcome;
  const std::string result = edited(c.document, options, outcome);
  ASSERT_EQ(outcome.reason, c.reason) << reasonText(outcome);
  if (c.reason == Reason::kOk) EXPECT_EQ(result, c.expected);
}

const char kServer[] =
    "<Server>\n"
    "  <Service>\n"
    "    <!-- <Engine defaultHost=\"x\" jvmRoute=\"j\"> -->\n"
    "    <Engine defaultHost=\"localhost\">\n"
    "    </Engine>\n"
    "  </Service>\n"
    "</Server>\n";

const char kHadoop[] =
    "<configuration>\n"
    "  <property><name>a.b</name><value>1</value></property>\n"
    "  <property><value>2</value><name>fs.defaultFS</name></property>\n"
    "</configuration>\n";

const char kAppConfig[] =
    "<configuration><runtime>"
    "<dependentAssembly><assemblyIdentity name='A'/>"
    "<bindingRedirect newVersion='1'/></dependentAssembly>"
    "<dependentAssembly><assemblyIdentity name='B'/>"
    "<bindingRedirect newVersion='2'/></dependentAssembly>"
    "</runtime></configuration>";

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictWalkTest,
    testing::Values(
        StrictCase{
            "commented_copy_before_target", kServer,
            "/Server/Service/Engine/@defaultHost", Reason::kOk,
            std::string(kServer).replace(std::string(kServer).find("localhost"),
                                         9, "NEW")},
        StrictCase{"cdata_and_pi_hold_tag_text",
                   "<r><![CDATA[<a>x</a>]]><?p <a>y</a>?><a>z</a></r>", "/r/a",
                   Reason::kOk,
                   "<r><![CDATA[<a>x</a>]]><?p <a>y</a>?><a>NEW</a></r>"},
        StrictCase{"doctype_subset_holds_markup",
                   "<!DOCTYPE r [<!ENTITY e \"<a>]>\">]><r><a>1</a></r>",
                   "/r/a", Reason::kOk,
                   "<!DOCTYPE r [<!ENTITY e \"<a>]>\">]><r><a>NEW</a></r>"},
        StrictCase{"name_then_line_break_and_tab",
                   "<manifest "
                   "xmlns:android='u'>\n<application\n\tandroid:label=\"x\">old"
                   "</application></manifest>",
                   "/manifest/application", Reason::kOk,
                   "<manifest "
                   "xmlns:android='u'>\n<application\n\tandroid:label=\"x\">NEW"
                   "</application></manifest>"},
        StrictCase{"prefixed_attribute",
                   "<m xmlns:android='u'><a android:name='x'/></m>",
                   "/m/a/@android:name", Reason::kOk,
                   "<m xmlns:android='u'><a android:name='NEW'/></m>"},
        StrictCase{"closing_tag_with_blank", "<Root><a>1</a></Root >",
                   "/Root/a", Reason::kOk, "<Root><a>NEW</a></Root >"},
        StrictCase{"nested_same_name",
                   "<W><D Id='T'><D Id='P'><D Id='I'>x</D></D></D></W>",
                   "/W/D/D/D", Reason::kOk,
                   "<W><D Id='T'><D Id='P'><D Id='I'>NEW</D></D></D></W>"},
        StrictCase{
            "nested_same_name_by_id_anywhere",
            "<W><D Id='T'><D Id='P' v='1'><D Id='I'>x</D></D></D></W>",
            "/W//D[@Id='P']/@v", Reason::kOk,
            "<W><D Id='T'><D Id='P' v='NEW'><D Id='I'>x</D></D></D></W>"},
        StrictCase{"project_inside_project_reference",
                   "<Project><ItemGroup><ProjectReference><Project>{g}"
                   "</Project></ProjectReference></ItemGroup>"
                   "<PropertyGroup><Version>1</Version></PropertyGroup>"
                   "</Project>",
                   "/Project/PropertyGroup/Version", Reason::kOk,
                   "<Project><ItemGroup><ProjectReference><Project>{g}"
                   "</Project></ProjectReference></ItemGroup>"
                   "<PropertyGroup><Version>NEW</Version></PropertyGroup>"
                   "</Project>"},
        StrictCase{"pom_version_not_the_parents",
                   "<project><parent><version>1</version></parent>"
                   "<version>2</version></project>",
                   "/project/version", Reason::kOk,
                   "<project><parent><version>1</version></parent>"
                   "<version>NEW</version></project>"},
        StrictCase{"child_text_after_target", kHadoop,
                   "/configuration/property[name=fs.defaultFS]/value",
                   Reason::kOk,
                   std::string(kHadoop).replace(
                       std::string(kHadoop).find("<value>2") + 7, 1, "NEW")},
        StrictCase{
            "child_attribute_with_slash_in_brackets", kAppConfig,
            "/configuration/runtime/dependentAssembly"
            "[assemblyIdentity/@name=\"B\"]/bindingRedirect/@newVersion",
            Reason::kOk,
            std::string(kAppConfig)
                .replace(std::string(kAppConfig).find("'2'") + 1, 1, "NEW")},
        StrictCase{"own_text", "<r><a k='1'>x</a><a k='2'>y</a></r>",
                   "/r/a[.='y']/@k", Reason::kOk,
                   "<r><a k='1'>x</a><a k='NEW'>y</a></r>"},
        StrictCase{"position", "<r><a>x</a><b/><a>y</a></r>", "/r/a[2]",
                   Reason::kOk, "<r><a>x</a><b/><a>NEW</a></r>"},
        StrictCase{"position_after_condition",
                   "<r><a k='1'>x</a><a>y</a><a k='1'>z</a></r>",
                   "/r/a[@k=1][2]", Reason::kOk,
                   "<r><a k='1'>x</a><a>y</a><a k='1'>NEW</a></r>"},
        StrictCase{"condition_after_position", "<r><a k='1'>x</a><a>y</a></r>",
                   "/r/a[2][@k=1]", Reason::kNoMatch, ""},
        StrictCase{"conditions_combined",
                   "<r><a k='1'><n>p</n><v/></a><a k='1'><n>q</n><v/></a></r>",
                   "/r/a[@k='1'][n='q']/v", Reason::kOk,
                   "<r><a k='1'><n>p</n><v/></a><a k='1'><n>q</n><v>NEW</v></a>"
                   "</r>"},
        StrictCase{"grandchild_value",
                   "<r><a><b><c>1</c></b></a><a><b><c>2</c><d/></b></a></r>",
                   "/r/a[b/c=2]/b/d", Reason::kOk,
                   "<r><a><b><c>1</c></b></a><a><b><c>2</c><d>NEW</d></b></a>"
                   "</r>"},
        StrictCase{"any_depth_and_any_name", "<r><x><y><a>1</a></y></x></r>",
                   "//y/*", Reason::kOk, "<r><x><y><a>NEW</a></y></x></r>"},
        StrictCase{"quotes_hold_slash_and_bracket",
                   "<r><a p='x/]y'>1</a><a p='z'>2</a></r>", "/r/a[@p='x/]y']",
                   Reason::kOk, "<r><a p='x/]y'>NEW</a><a p='z'>2</a></r>"},
        StrictCase{"entities_decoded_in_comparison",
                   "<r><a k='a&amp;b'>1</a><a k='2'><n>&lt;&#65;<![CDATA[&]]>"
                   "<!--c--></n>2</a></r>",
                   "/r/a[n='<A&']/@k", Reason::kOk,
                   "<r><a k='a&amp;b'>1</a><a k='NEW'><n>&lt;&#65;<![CDATA[&]]>"
                   "<!--c--></n>2</a></r>"},
        StrictCase{"attribute_entity_decoded", "<r><a k='a&amp;b'>1</a></r>",
                   "/r/a[@k='a&b']", Reason::kOk,
                   "<r><a k='a&amp;b'>NEW</a></r>"},
        StrictCase{"ambiguous_refused", "<r><a>1</a><a>2</a></r>", "/r/a",
                   Reason::kAmbiguous, ""},
        StrictCase{"empty_element_opened", "<r><dir name=\"x\"/></r>", "/r/dir",
                   Reason::kOk, "<r><dir name=\"x\">NEW</dir></r>"},
        StrictCase{"empty_element_with_blank", "<r><dir /></r>", "/r/dir",
                   Reason::kOk, "<r><dir >NEW</dir></r>"},
        StrictCase{"gt_and_slash_inside_attribute", "<r><a x='/>'>1</a></r>",
                   "/r/a", Reason::kOk, "<r><a x='/>'>NEW</a></r>"},
        StrictCase{"not_a_direct_child", "<r><x><a>1</a></x></r>", "/r/a",
                   Reason::kNoMatch, ""},
        StrictCase{"attribute_missing", "<r><a k='1'/></r>", "/r/a/@v",
                   Reason::kAttributeMissing, ""},
        StrictCase{"crlf_document", "<r>\r\n  <a>1</a>\r\n</r>\r\n", "/r/a",
                   Reason::kOk, "<r>\r\n  <a>NEW</a>\r\n</r>\r\n"},
        // Malformed documents fail, wherever the fault stands.
        StrictCase{"mismatched_close", "<r><a>1</b></r>", "/r/a",
                   Reason::kMismatchedClose, ""},
        StrictCase{"missing_close", "<r><a>1</a>", "/r/a", Reason::kUnclosed,
                   ""},
        StrictCase{"stray_close", "<r><a>1</a></r></x>", "/r/a",
                   Reason::kStrayClose, ""},
        StrictCase{"unterminated_comment", "<r><a>1</a></r><!-- x", "/r/a",
                   Reason::kUnterminated, ""},
        StrictCase{"unterminated_cdata", "<r><a><![CDATA[1</a></r>", "/r/a",
                   Reason::kUnterminated, ""},
        StrictCase{"unterminated_pi", "<?xml version='1.0'<r/>", "/r",
                   Reason::kUnterminated, ""},
        StrictCase{"unterminated_tag", "<r><a k='1' <b/></a></r>", "/r/a",
                   Reason::kUnterminated, ""},
        StrictCase{"stray_less_than", "<r><a>1 < 2</a></r>", "/r/a",
                   Reason::kStrayMarkup, ""},
        StrictCase{"path_syntax", "<r/>", "/r/a[@k=", Reason::kPathSyntax, ""}),
    [](const testing::TestParamInfo<StrictCase>& info) {
      return std::string(info.param.label);
    });

TEST(StrictWalkTest, AllEditsEveryMatchAndGetAllPrintsEachValue) {
  const std::string document = "<r><a>1</a><b><a>x</a></b><a>2</a></r>";
  Options options;
  options.strict = true;
  options.all = true;
  options.xpath = "/r/a";
  options.replacementText = "N";
  Outcome outcome;
  EXPECT_EQ(edited(document, options, outcome),
            "<r><a>N</a><b><a>x</a></b><a>N</a></r>");
  options.get = true;
  EXPECT_EQ(edited(document, options, outcome), "1\n2\n");
  options.all = false;
  edited(document, options, outcome);
  EXPECT_EQ(outcome.reason, Reason::kAmbiguous);
  ASSERT_NE(outcome.get<CountFacts>(), nullptr);
  EXPECT_EQ(outcome.get<CountFacts>()->count, 2u);
  options.xpath = "/r/a[2]";
  EXPECT_EQ(edited(document, options, outcome), "2");
}

TEST(StrictWalkTest, NestedMatchesAreNotEditedTogether) {
  Options options;
  options.strict = true;
  options.all = true;
  options.xpath = "//a";
  options.replacementText = "N";
  Outcome outcome;
  edited("<r><a><a>1</a></a></r>", options, outcome);
  EXPECT_EQ(outcome.reason, Reason::kNestedTargets);
}

TEST(StrictWalkTest, NoMatchNamesTheDeepestStepThatMatched) {
  Options options;
  options.strict = true;
  options.verbose = true;
  options.xpath = "/r/a[@k=2]/b";
  options.replacementText = "N";
  std::string result, value;
  RunReport report;
  editDocument("<r>\n<a k='1'><b/></a>\n<a k='2'><c/></a></r>", options, result,
               value, report);
  EXPECT_EQ(report.outcome.reason, Reason::kNoMatch);
  const NoMatchFacts* miss = report.outcome.get<NoMatchFacts>();
  ASSERT_NE(miss, nullptr);
  EXPECT_EQ(miss->step, "b");
  EXPECT_EQ(miss->parent, "/r/a[@k=2]");
  EXPECT_EQ(report.outcome.at.line, 3u);
  EXPECT_EQ(report.outcome.at.column, 1u);
}

TEST(StrictWalkTest, ReasonsForMalformedMarkupSayWhere) {
  Options options;
  options.strict = true;
  options.verbose = true;
  options.xpath = "/r/a";
  options.replacementText = "N";
  std::string result, value;
  RunReport report;
  editDocument("<r>\n  <a>1</b>\n</r>", options, result, value, report);
  EXPECT_EQ(describe(report, "tagsplice", "f.xml"),
            "tagsplice: f.xml: the closing tag </b> at 2:7 does not close <a> "
            "opened at 2:3\n");
}

TEST(StrictPathTest, ParsesStepsAndConditions) {
  StrictPath path;
  ASSERT_TRUE(
      parseStrictPath("/a//b[@k='x]/y'][c/@d=\"1\"][2][.=v]/*/@z", path).ok());
  ASSERT_EQ(path.steps.size(), 3u);
  EXPECT_FALSE(path.steps[0].anyDepth);
  EXPECT_TRUE(path.steps[1].anyDepth);
  const std::vector<Predicate>& p = path.steps[1].predicates;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].attribute, "k");
  EXPECT_EQ(p[0].value, "x]/y");
  EXPECT_EQ(p[1].children, std::vector<std::string>{"c"});
  EXPECT_EQ(p[1].attribute, "d");
  EXPECT_EQ(p[2].kind, Predicate::Kind::kPosition);
  EXPECT_EQ(p[2].position, 2u);
  EXPECT_TRUE(p[3].self());
  EXPECT_TRUE(path.steps[2].anyName());
  EXPECT_EQ(path.attribute, "z");
  const char* bad[] = {"/a[",     "/a[0]",     "/a]",  "/@x",
                       "/a/@x/b", "/a[@k='x]", "/a//", "/a[.]"};
  for (const char* text : bad) {
    EXPECT_EQ(parseStrictPath(text, path).reason, Reason::kPathSyntax) << text;
  }
}

TEST(MarkupLexerTest, DecodesValuesAsXmlReadsThem) {
  std::string out;
  appendDecoded("a&lt;&#x42;&#67;&amp;&bogus;\r\nz", false, 100, out);
  EXPECT_EQ(out, "a<BC&&bogus;\nz");
  out.clear();
  appendDecoded("a\tb\nc", true, 100, out);
  EXPECT_EQ(out, "a b c");
  EXPECT_EQ(decodeContent("x&amp;<![CDATA[<&>]]>&#233;"), "x&<&>\xC3\xA9");
}

}  // namespace
}  // namespace tagsplice
