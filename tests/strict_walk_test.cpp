// The strict walk: paths read as an XPath subset over the document read as
// markup, every byte outside the edit kept. Each case edits (or reads) one
// document in memory and shows the result or the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "command_line.h"
#include "edit_run.h"
#include "markup_lexer.h"
#include "outcome.h"
#include "reason_text.h"
#include "strict_path.h"
#include "strict_walk.h"

namespace tagsplice {
namespace {

using namespace std::string_literals;

// Edits and reads small documents through the strict walk and compares the result, the reason for
// a failure or the selected offsets with what is expected. The parameterised cases go through
// editText with one path each and look at the whole document afterwards, so a byte changed outside
// the target shows up. Further tests check the wording and position of the reported reasons, among
// them values with DTD entities and the hint a plain run gives. The last part calls the walk
// directly on random documents: grow() writes one, parseModel() turns it into a tree,
// modelSelect() applies a path to that tree step by step, and the walk must select the same
// opening tags, for one path or for several at once.
struct StrictCase {
  const char* label;
  std::string document;
  std::string xpath;
  Reason reason;
  std::string expected;  // the document after setting "NEW" (kOk)
};

// GoogleTest finds this overload by the type of its argument and uses it to show a parameter, so a
// failure prints the label and not the bytes of the struct.
void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.label; }

// Gives back one string for both kinds of run: the value read when options.get is set, the edited
// document otherwise. A failed run gives an empty string, so a caller that expects a failure has
// to look at outcome.
std::string edited(const std::string& document, const Options& options,
                   Outcome& outcome) {
  const testing_support::EditResult result =
      testing_support::editText(document, options);
  outcome = result.outcome;
  if (!outcome.ok()) return std::string();
  return options.get ? result.value : result.edited;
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
  // Expected text counts only for kOk; the failing cases leave it empty and are judged by their
  // reason alone.
  if (c.reason == Reason::kOk) EXPECT_EQ(result, c.expected);
}

// The commented Engine comes first and carries the same attribute, so a plain search for the text
// would hit the comment before the element.
const char kServer[] =
    "<Server>\n"
    "  <Service>\n"
    "    <!-- <Engine defaultHost=\"x\" jvmRoute=\"j\"> -->\n"
    "    <Engine defaultHost=\"localhost\">\n"
    "    </Engine>\n"
    "  </Service>\n"
    "</Server>\n";

// In the second property the value stands before the name. A condition on name is therefore
// decided only after the value it selects has gone by, and the walk has to hold that candidate
// until then.
const char kHadoop[] =
    "<configuration>\n"
    "  <property><name>a.b</name><value>1</value></property>\n"
    "  <property><value>2</value><name>fs.defaultFS</name></property>\n"
    "</configuration>\n";

// The two dependentAssembly elements have the same shape and differ only in the name on one child,
// while the attribute to edit sits on the next child.
const char kAppConfig[] =
    "<configuration><runtime>"
    "<dependentAssembly><assemblyIdentity name='A'/>"
    "<bindingRedirect newVersion='1'/></dependentAssembly>"
    "<dependentAssembly><assemblyIdentity name='B'/>"
    "<bindingRedirect newVersion='2'/></dependentAssembly>"
    "</runtime></configuration>";

// Where the document is one of the constants, the expected text is made from a copy by finding the
// old value and replacing it. For kHadoop the search gives the start of the value tag, and adding
// 7, the length of that opening tag, lands on the 2. For kAppConfig adding 1 skips the quote.
// Conditions apply from left to right, as two cases show: [@k=1][2] takes the second among the
// elements with k 1, whereas [2][@k=1] takes the second a and then finds no k on it.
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
      // The label becomes part of the test's name, so it must be unique among the cases and made
      // of letters, digits and underscores.
      return std::string(info.param.label);
    });

// One Options object is changed from step to step, so the order matters: get is added while all is
// still set, then all is taken away. The a inside b is no child of r and stays as it is
// throughout.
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
  // With all, each value is followed by a line break; the single value read at the end of this
  // test comes without one.
  EXPECT_EQ(edited(document, options, outcome), "1\n2\n");
  options.all = false;
  edited(document, options, outcome);
  EXPECT_EQ(outcome.reason, Reason::kAmbiguous);
  // The facts must be of the counting kind before they are read; they hold the number of matches
  // that made the path ambiguous.
  ASSERT_NE(outcome.get<CountFacts>(), nullptr);
  EXPECT_EQ(outcome.get<CountFacts>()->count, 2u);
  options.xpath = "/r/a[2]";
  EXPECT_EQ(edited(document, options, outcome), "2");
}

// Replacing the content of the outer a would remove the inner one, so the two edits cannot both be
// made. The run is refused as a whole.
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
  // In the second line two blanks come first, so the opening tag is at column 3, the text 1 at
  // column 6 and the wrong closing tag at column 7. The message gives both places.
  EXPECT_EQ(describe(report, "tagsplice", "f.xml"),
            "tagsplice: f.xml: the closing tag </b> at 2:7 does not close <a> "
            "opened at 2:3\n");
}

// The -v line of a run over `document` (one edit), without the prefix.
std::string reasonOf(const std::string& document, Options options) {
  // Options is taken by value, so turning verbose on here does not reach the caller's copy.
  options.verbose = true;
  const testing_support::EditResult result =
      testing_support::editText(document, options);
  std::string text = describe(result.report, "t", "f");
  const std::string prefix = "t: f: ";
  // Searching backwards from position 0 can only match at the very start, so the prefix is removed
  // there and nowhere else.
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A value holding an entity of the document's own DTD is compared by no
// operator: neither "=" nor "!=" selects its element, and -v says why.
TEST(StrictWalkTest, NoConditionComparesAValueHoldingADtdEntity) {
  // The entity stands once in each place a condition may look: as the whole text (1), behind other
  // text (2), in an attribute (4 and 6) and in a child (5). Only 3 is free of it.
  const std::string document =
      "<!DOCTYPE r [<!ENTITY e \"1\">]>\n"
      "<r><a i='1'>&e;</a><a i='2'>2&e;</a><a i='3'>2</a>"
      "<a i='4' k='&e;'>1</a><a i='5' k='2'><c>&e;</c></a>"
      "<a i='6' k='22222222&e;'>2</a></r>";
  // For .!='1' the texts of 1, 2 and 5 hold the entity, the last through its child c, and are not
  // compared. Of the rest, 4 equals 1, which leaves 3 and 6. Adding [@k] then keeps 6: asking
  // whether an attribute is there compares no value, so the entity in it does not matter. An
  // element without k is not selected by @k!='1' either.
  const struct {
    const char* xpath;
    const char* selected;  // the i of each element selected
  } cases[] = {
      {"//a[.='1']", "4"}, {"//a[.!='1']", "3,6"}, {"//a[.!='2']", "4"},
      {"//a[@k='1']", ""}, {"//a[@k!='1']", "5"},  {"//a[c!='1']", ""},
      {"//a[c='1']", ""},  {"//a[@k!='2']", ""},   {"//a[.!='1'][@k]", "6"},
  };
  for (const auto& c : cases) {
    StrictPath path;
    // Ending the path in @i makes the target's value the attribute i, so the elements selected can
    // be read off as a list of numbers.
    ASSERT_TRUE(parseStrictPath(std::string(c.xpath) + "/@i", path).ok());
    StrictResult result;
    ASSERT_TRUE(walkStrict(document, path, result).ok()) << c.xpath;
    std::string selected;
    for (const Target& target : result.targets) {
      if (!selected.empty()) selected += ',';
      selected += document.substr(target.valueBegin,
                                  target.valueEnd - target.valueBegin);
    }
    EXPECT_EQ(selected, c.selected) << c.xpath;
  }
  Options options;
  options.strict = true;
  options.all = true;
  options.xpath = "//a[.!='1']";
  options.replacementText = "z";
  // 59 is the length of the expected text, so only the beginning of the message is compared. The 3
  // values are the texts of elements 1, 2 and 5.
  EXPECT_EQ(reasonOf(document, options).substr(0, 59),
            "note: 3 values the path //a[.!='1'] compares hold an entity");
  // Only element 5 has a child c, and its value cannot be compared, so nothing is selected. The
  // note then follows the reason for the miss, behind a semicolon.
  options.all = false;
  options.xpath = "//a[c!='1']";
  EXPECT_NE(reasonOf(document, options)
                .find("; one value holds an entity declared in the DOCTYPE"),
            std::string::npos);
}

TEST(MissReasonTest, NamesTheStepThatSelectsNothingAndWhere) {
  // The positions in the expected reasons come from this layout: the property elements open at 2:3
  // and 6:3, and the second value at 8:5. A change to the line breaks or the indentation changes
  // those numbers.
  const std::string hadoop =
      "<configuration>\n"
      "  <property>\n    <name>a</name>\n    <value>1</value>\n"
      "  </property>\n"
      "  <property>\n    <name>fs.defaultFS</name>\n    <value>2</value>\n"
      "  </property>\n"
      "</configuration>\n";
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
    // A plain run has a reason of its own before the hint, so the hint is only looked for inside
    // it; strict reasons must match in full.
    if (c.plain) {
      EXPECT_NE(said.find(c.reason), std::string::npos)
          << c.label << ": " << said;
    } else {
      EXPECT_EQ(said, c.reason) << c.label;
    }
  }
}

// A hint is expected only where a strict run would succeed. Two matches would end as ambiguous
// when all is not set, and none would be a miss there too.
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

}  // namespace
}  // namespace tagsplice

namespace tagsplice {
namespace {

// A brute-force model of the strict walk for small documents: the tree
// built by a naive parser, each step applied to the whole node set as XPath
// does, positions counted among the node's siblings that pass the step so
// far.
struct ModelNode {
  std::string name;
  // Compared with the openBegin of the walk's targets, and also the key by which modelSelect()
  // sorts and removes duplicates.
  size_t open = 0;  // offset of its '<'
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // its own text (no markup in the model's documents)
  // Not owned: the nodes belong to the ModelDocument and must not be used after it is gone.
  std::vector<ModelNode*> children;
};

struct ModelDocument {
  // Each node is allocated on its own, so the pointers held in children stay good when this vector
  // grows.
  std::vector<std::unique_ptr<ModelNode>> nodes;
  // A nameless node above the document element, so the first step of a path looks at the children
  // of a node like every later step.
  ModelNode root;  // holds the document element
};

// Builds a random document of elements from `names`, with attributes k and
// id and a text, at most `depth` deep.
void grow(std::mt19937& random, int depth, std::string& out) {
  static const char* const kNames[] = {"a", "b", "c"};
  const char* name = kNames[random() % 3];
  out += "<";
  out += name;
  if (random() % 2) out += " k=\"" + std::to_string(random() % 3) + "\"";
  if (random() % 3 == 0) out += " id='" + std::to_string(random() % 2) + "'";
  // At depth 0 an element is always a leaf, which ends the recursion; above that one in four is. A
  // leaf is either an empty element or holds a single digit.
  if (depth == 0 || random() % 4 == 0) {
    if (random() % 3 == 0) {
      out += "/>";
      return;
    }
    out += ">" + std::to_string(random() % 3) + "</" + name + ">";
    return;
  }
  // This line break is part of the element's text, so in XPath the string value of a parent is
  // never a lone digit, even if its one child holds just 1. The model depends on that: it compares
  // only an element's own text with the digit in a condition.
  out += ">\n";
  // One to four children; started with depth 3, a document has at most 1 + 4 + 16 + 64 = 85
  // elements.
  const int children = 1 + static_cast<int>(random() % 4);
  for (int k = 0; k < children; ++k) grow(random, depth - 1, out);
  out += "</" + std::string(name) + ">";
}

// Reads what grow() writes.
ModelNode* parseModel(const std::string& text, size_t& i, ModelDocument& doc) {
  // Expects i at the opening bracket of an element and leaves it just behind the element's end, so
  // that the caller can go on from there. It checks neither bounds nor names and is fit only for
  // the text grow() writes.
  auto node = std::make_unique<ModelNode>();
  ModelNode* made = node.get();
  doc.nodes.push_back(std::move(node));
  made->open = i;
  ++i;  // '<'
  while (text[i] != ' ' && text[i] != '>' && text[i] != '/') {
    made->name += text[i++];
  }
  // Each attribute is written with one blank before it, so a blank here means another attribute
  // and anything else ends the tag.
  while (text[i] == ' ') {
    ++i;
    std::string name;
    while (text[i] != '=') name += text[i++];
    // Here i is at the equals sign and the quote follows it. It has to be remembered because
    // grow() puts k in double quotes and id in single ones.
    const char quote = text[i + 1];
    i += 2;
    std::string value;
    while (text[i] != quote) value += text[i++];
    ++i;
    made->attributes.emplace_back(name, value);
  }
  if (text[i] == '/') {
    // Skips the slash and the bracket behind it; an empty element has no closing tag to look for.
    i += 2;
    return made;
  }
  ++i;  // '>'
  while (text.compare(i, 2, "</") != 0) {
    if (text[i] == '<') {
      // The call adds to doc.nodes while made is in use, which is fine since made points to the
      // node itself and not into the vector.
      made->children.push_back(parseModel(text, i, doc));
    } else if (text[i] == '\n') {
      // Line breaks are left out of the text, so a parent's own text is empty in the model.
      ++i;
    } else {
      made->text += text[i++];
    }
  }
  i = text.find('>', i) + 1;
  return made;
}

// Adds each child before what is below it, which is document order. The node itself is not added,
// so a caller that wants it has to put it in first.
void descendants(ModelNode* node, std::vector<ModelNode*>& out) {
  for (ModelNode* child : node->children) {
    out.push_back(child);
    descendants(child, out);
  }
}

// The nodes a path of steps "/name", "//name", "*", "[N]", "[@k=V]" and
// "[.=V]" selects, in document order.
std::vector<size_t> modelSelect(ModelDocument& doc, const StrictPath& path) {
  // Starts from the node above the document element and replaces the set once for each step. If a
  // step leaves nothing, the later ones run over an empty set and the result is empty.
  std::vector<ModelNode*> current = {&doc.root};
  for (const StrictStep& step : path.steps) {
    std::vector<ModelNode*> next;
    for (ModelNode* context : current) {
      // Candidates grouped by parent, for positions.
      std::vector<std::vector<ModelNode*>> groups;
      // In XPath // means the children of the context or of any node below it. Each of those
      // parents gets a group of its own, since a position counts within one parent: //a[2] is each
      // a that is the second a of its parent, not the second in the document.
      if (step.anyDepth) {
        std::vector<ModelNode*> all = {context};
        descendants(context, all);
        for (ModelNode* parent : all) groups.push_back(parent->children);
      } else {
        groups.push_back(context->children);
      }
      for (std::vector<ModelNode*>& group : groups) {
        std::vector<ModelNode*> passing;
        for (ModelNode* node : group) {
          if (step.name == "*" || node->name == step.name) {
            passing.push_back(node);
          }
        }
        // Each condition sees only what the ones before it kept, so a position is counted anew
        // after each. Only conditions that randomStep() writes are covered: a position, last(),
        // and equality with k or the text.
        for (const Predicate& p : step.predicates) {
          std::vector<ModelNode*> kept;
          for (size_t k = 0; k < passing.size(); ++k) {
            ModelNode* node = passing[k];
            bool keep = false;
            if (p.kind == Predicate::Kind::kPosition) {
              // k counts from 0 and positions from 1, so [2] keeps the node at k = 1, and last()
              // the one at k = size - 1.
              keep = p.last ? k + 1 == passing.size() : k + 1 == p.position;
            } else if (p.self()) {
              keep = node->text == p.value;
            } else {
              // An element without the attribute leaves keep false and is dropped.
              for (const auto& a : node->attributes) {
                keep = keep || (a.first == p.attribute && a.second == p.value);
              }
            }
            if (keep) kept.push_back(node);
          }
          passing.swap(kept);
        }
        next.insert(next.end(), passing.begin(), passing.end());
      }
    }
    // Nested contexts can reach the same node: in //a//b, a b inside two nested a elements is
    // found from both. Sorting by offset puts such copies side by side, which std::unique needs to
    // remove them, and gives document order as well.
    std::sort(next.begin(), next.end(), [](ModelNode* x, ModelNode* y) {
      return x->open < y->open;
    });
    next.erase(std::unique(next.begin(), next.end()), next.end());
    current.swap(next);
  }
  std::vector<size_t> opens;
  for (ModelNode* node : current) opens.push_back(node->open);
  return opens;
}

std::string randomStep(std::mt19937& random) {
  static const char* const kNames[] = {"a", "b", "c", "*"};
  std::string step = random() % 4 == 0 ? "//" : "/";
  step += kNames[random() % 4];
  // Four of the six values add a condition and two add none, so a step has at most one condition.
  switch (random() % 6) {
    case 0:
      step += "[" + std::to_string(1 + random() % 3) + "]";
      break;
    case 1:
      step += "[last()]";
      break;
    case 2:
      step += "[@k='" + std::to_string(random() % 3) + "']";
      break;
    case 3:
      step += "[.='" + std::to_string(random() % 3) + "']";
      break;
    default:
      break;
  }
  return step;
}

// The walk, called directly, selects what the model selects; the one pass
// for several paths selects for each what a walk of it alone selects.
TEST(StrictWalkModelTest, SelectsWhatABruteForceModelSelects) {
  // The seed is fixed, so each run draws the same documents and paths and a failure can be
  // repeated.
  std::mt19937 random(20261220);
  for (int round = 0; round < 400; ++round) {
    std::string document;
    grow(random, 3, document);
    ModelDocument doc;
    size_t i = 0;
    // parseModel() returns the document element, which must hang below root before modelSelect()
    // is called, as that starts at root.
    doc.root.children.push_back(parseModel(document, i, doc));
    std::vector<StrictPath> paths;
    std::vector<StrictResult> alone;
    for (int k = 0; k < 3; ++k) {
      std::string xpath;
      const int steps = 1 + static_cast<int>(random() % 3);
      for (int s = 0; s < steps; ++s) xpath += randomStep(random);
      StrictPath path;
      ASSERT_TRUE(parseStrictPath(xpath, path).ok()) << xpath;
      StrictResult result;
      ASSERT_TRUE(walkStrict(document, path, result).ok()) << document;
      std::vector<size_t> opens;
      for (const Target& target : result.targets) {
        opens.push_back(target.openBegin);
      }
      // A mismatch here does not end the test, so the remaining paths and rounds are still tried.
      EXPECT_EQ(opens, modelSelect(doc, path))
          << "path " << xpath << " on\n"
          << document;
      paths.push_back(path);
      alone.push_back(result);
    }
    // The three paths are walked again in one call, and result k must belong to path k. Comparing
    // with the separate walks shows whether the paths disturb one another when they share a pass.
    std::vector<StrictResult> together;
    ASSERT_TRUE(walkStrictAll(document, paths, together).ok());
    ASSERT_EQ(together.size(), alone.size());
    for (size_t k = 0; k < alone.size(); ++k) {
      // Must hold before the loop below, which indexes both lists by the same t.
      ASSERT_EQ(together[k].targets.size(), alone[k].targets.size());
      for (size_t t = 0; t < alone[k].targets.size(); ++t) {
        EXPECT_EQ(together[k].targets[t].openBegin,
                  alone[k].targets[t].openBegin);
        // The end of the content is compared as well as the start of the tag, so a target closed
        // at the wrong element, such as a nested one of the same name, would show up.
        EXPECT_EQ(together[k].targets[t].contentEnd,
                  alone[k].targets[t].contentEnd);
      }
    }
  }
}

}  // namespace
}  // namespace tagsplice
