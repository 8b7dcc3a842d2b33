// New elements given as XML (--add, --insert-before, --insert-after), and
// the reading runs --count and --ignore-missing. Each row edits a document
// in memory; every edit that succeeds is run a second time on its result,
// which must change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "command_line.h"
#include "edit_run.h"
#include "outcome.h"
#include "reason_text.h"

namespace tagsplice {
namespace {

// Runs fragment inserts and read-only runs against documents held in strings, and one group
// through the tool on a real file. A row of this type names a document, a path, a fragment and the
// side it goes on, with the outcome that must come back. insertInto turns a row into a strict run,
// and the table tests feed the first result back through the same row to prove that a repeat adds
// nothing. Tests that chain runs or set all leave document and expected empty and compare the text
// themselves.
struct InsertCase {
  const char* label;
  std::string document;
  Insert insert;
  std::string xpath;
  std::string fragment;
  Reason reason;
  // The whole text after the first run, and also what the second run must leave as it is. Rows
  // that expect a refusal keep it empty, as it is not compared for them.
  std::string expected;
};

// Takes the document apart from the row and does not read c.document, so a caller can pass the
// output of an earlier run with the same path and fragment. Both result and report are
// overwritten, so one report can serve several calls.
Outcome insertInto(const std::string& document, const InsertCase& c, bool all,
                   std::string& result, RunReport& report) {
  Options options;
  options.strict = true;
  options.all = all;
  // The false keeps this from being a delete; the fragment travels as the request's replacement
  // text and c.insert says where it goes.
  options.moreEdits.push_back({c.xpath, c.fragment, false, c.insert});
  testing_support::EditResult edited =
      testing_support::editText(document, options);
  result = std::move(edited.edited);
  report = std::move(edited.report);
  return edited.outcome;
}

TEST(InsertTest, ElementsGoWhereAskedLaidOutLikeTheirNeighbours) {
  const Insert kAdd = Insert::kLastChild, kBefore = Insert::kBefore,
               kAfter = Insert::kAfter;
  // The layout rows pin how indentation is derived. With <a/> one tab deep, the new child lands
  // two tabs deep and the closing tag goes back to one. In the reindented row the fragment's own
  // two leading spaces are dropped: c lines up with b at eight spaces, and d, two deeper than c in
  // the fragment, ends at ten. A parent on one line stays on one line, and line feeds in a
  // fragment become CRLF in a CRLF document. The later rows expect a refusal, each with its own
  // reason.
  const std::vector<InsertCase> cases = {
      {"add_after_last_child", "<r>\n  <a>\n    <b/>\n  </a>\n</r>\n", kAdd,
       "/r/a", "<c>1</c>", Reason::kOk,
       "<r>\n  <a>\n    <b/>\n    <c>1</c>\n  </a>\n</r>\n"},
      {"add_into_element_without_children", "<r>\n  <a></a>\n</r>\n", kAdd,
       "/r/a", "<c/>", Reason::kOk, "<r>\n  <a>\n    <c/>\n  </a>\n</r>\n"},
      {"add_into_empty_element_tag", "<r>\n\t<a/>\n</r>", kAdd, "/r/a", "<c/>",
       Reason::kOk, "<r>\n\t<a>\n\t\t<c/>\n\t</a>\n</r>"},
      {"add_into_one_line_parent", "<r>\n  <a><b/></a>\n</r>", kAdd, "/r/a",
       "<c/>", Reason::kOk, "<r>\n  <a><b/><c/></a>\n</r>"},
      {"add_several_elements_reindented",
       "<r>\n    <a>\n        <b/>\n    </a>\n</r>", kAdd, "/r/a",
       "  <c>\n    <d k='1'/>\n  </c>\n  <e/>\n", Reason::kOk,
       "<r>\n    <a>\n        <b/>\n        <c>\n          <d k='1'/>\n"
       "        </c>\n        <e/>\n    </a>\n</r>"},
      {"add_crlf_document", "<r>\r\n  <a>\r\n    <b/>\r\n  </a>\r\n</r>\r\n",
       kAdd, "/r/a", "<c>\n  <d/>\n</c>", Reason::kOk,
       "<r>\r\n  <a>\r\n    <b/>\r\n    <c>\r\n      <d/>\r\n    </c>\r\n"
       "  </a>\r\n</r>\r\n"},
      {"before_on_its_own_line", "<r>\n  <a/>\n  <b/>\n</r>", kBefore, "/r/b",
       "<x/><y/>", Reason::kOk, "<r>\n  <a/>\n  <x/>\n  <y/>\n  <b/>\n</r>"},
      {"before_inline", "<r><a/><b/></r>", kBefore, "/r/b", "<x/>", Reason::kOk,
       "<r><a/><x/><b/></r>"},
      {"after_on_its_own_line", "<r>\n  <a>1</a>\n  <b/>\n</r>", kAfter, "/r/a",
       "<x>2</x>", Reason::kOk, "<r>\n  <a>1</a>\n  <x>2</x>\n  <b/>\n</r>"},
      {"after_the_last_line", "<r>\n  <a/>\n</r>", kAfter, "/r/a", "<x/>",
       Reason::kOk, "<r>\n  <a/>\n  <x/>\n</r>"},
      {"text_and_comment_kept", "<r><a/></r>", kAdd, "/r/a",
       "<!-- new --><b>x &amp; y</b>", Reason::kOk,
       "<r><a><!-- new --><b>x &amp; y</b></a></r>"},
      {"declared_prefix", "<r xmlns:p='urn:p'><a/></r>", kAdd, "/r/a", "<p:b/>",
       Reason::kOk, "<r xmlns:p='urn:p'><a><p:b/></a></r>"},
      {"prefix_declared_in_the_fragment", "<r><a/></r>", kAdd, "/r/a",
       "<q:b xmlns:q='urn:q'/>", Reason::kOk,
       "<r><a><q:b xmlns:q='urn:q'/></a></r>"},
      {"undeclared_prefix_refused", "<r><a/></r>", kAdd, "/r/a", "<p:b/>",
       Reason::kUnsafeText, ""},
      {"unclosed_element_refused", "<r><a/></r>", kAdd, "/r/a", "<b>",
       Reason::kUnsafeText, ""},
      {"stray_close_refused", "<r><a/></r>", kAdd, "/r/a", "<b/></c>",
       Reason::kUnsafeText, ""},
      {"bare_ampersand_refused", "<r><a/></r>", kAdd, "/r/a", "<b>&</b>",
       Reason::kUnsafeText, ""},
      {"text_alone_refused", "<r><a/></r>", kAdd, "/r/a", "just text",
       Reason::kUnsafeText, ""},
      {"beside_the_document_element_refused", "<r/>", kAfter, "/r", "<x/>",
       Reason::kCannotCreate, ""},
      {"attribute_path_refused", "<r><a k='1'/></r>", kAdd, "/r/a/@k", "<x/>",
       Reason::kCannotCreate, ""},
      {"missing_target_fails", "<r/>", kAdd, "/r/a", "<x/>", Reason::kNoMatch,
       ""},
      {"several_targets_need_all", "<r><a/><a/></r>", kAdd, "/r/a", "<x/>",
       Reason::kAmbiguous, ""},
  };
  for (const InsertCase& c : cases) {
    std::string once;
    RunReport report;
    // With all set to false, the row with two matching elements must end in kAmbiguous instead of
    // editing both.
    const Outcome outcome = insertInto(c.document, c, false, once, report);
    // An assertion, not an expectation: the checks below mean nothing if the outcome is of the
    // wrong kind, so the test stops at the first such row.
    ASSERT_EQ(outcome.reason, c.reason)
        << c.label << ": " << reasonText(outcome);
    // Refused rows end here, since there is no result to compare or to run again.
    if (c.reason != Reason::kOk) continue;
    EXPECT_EQ(once, c.expected) << c.label;
    std::string twice;
    // Runs the same row on its own output. The report is replaced by this call, so the changed
    // flag tested below belongs to the second run.
    ASSERT_TRUE(insertInto(once, c, false, twice, report).ok()) << c.label;
    EXPECT_EQ(twice, once) << c.label << ": the second run added again";
    // Equal text alone would not show that the run knew it had nothing to do; the flag has to say
    // so too.
    EXPECT_FALSE(report.changed) << c.label;
  }
}

// Beside an element picked by a position or a condition the new elements
// may be what the path selects next time: the same command run again finds
// them standing there and adds nothing (with --detailed-exitcode: 2, then
// 0 without a write).
std::vector<InsertCase> besideCases() {
  const Insert kBefore = Insert::kBefore, kAfter = Insert::kAfter;
  // The three siblings differ in n, so the expected text shows exactly which one the path picked.
  const std::string three = "<r>\n  <p n='a'/>\n  <p n='b'/>\n  <p n='c'/>\n</r>\n";
  // The hard rows are those where the path selects a new element on the second run. After <p
  // n='x'/><p n='y'/> goes in behind the last p, p[last()] is y, so the fragment is found only by
  // looking back over x. With <p n='x'/><q/> the last p is x, and q has to be found after it.
  // Before p[2], the pair q and x makes x the second p, with q in front of it. In the k='3' row
  // the new element fails the condition, so the target stays the same and the fragment stands
  // right beside it.
  return {
      {"after_last", "<m>\n  <u n='a'/>\n  <app/>\n</m>\n", kAfter,
       "/m/u[last()]", "<u n='x'/>", Reason::kOk,
       "<m>\n  <u n='a'/>\n  <u n='x'/>\n  <app/>\n</m>\n"},
      {"after_last_two", three, kAfter, "/r/p[last()]", "<p n='x'/><p n='y'/>",
       Reason::kOk,
       "<r>\n  <p n='a'/>\n  <p n='b'/>\n  <p n='c'/>\n  <p n='x'/>\n"
       "  <p n='y'/>\n</r>\n"},
      {"after_last_two_of_which_one_matches", three, kAfter, "/r/p[last()]",
       "<p n='x'/><q/>", Reason::kOk,
       "<r>\n  <p n='a'/>\n  <p n='b'/>\n  <p n='c'/>\n  <p n='x'/>\n"
       "  <q/>\n</r>\n"},
      {"after_last_with_a_comment", three, kAfter, "/r/p[last()]",
       "<!-- new --><p n='x'/>", Reason::kOk,
       "<r>\n  <p n='a'/>\n  <p n='b'/>\n  <p n='c'/>\n  <!-- new -->\n"
       "  <p n='x'/>\n</r>\n"},
      {"after_last_inline", "<r><p/></r>", kAfter, "/r/p[last()]",
       "<p n='x'>1</p>", Reason::kOk, "<r><p/><p n='x'>1</p></r>"},
      {"after_first", three, kAfter, "/r/p[1]", "<p n='x'/>", Reason::kOk,
       "<r>\n  <p n='a'/>\n  <p n='x'/>\n  <p n='b'/>\n  <p n='c'/>\n"
       "</r>\n"},
      {"after_second", three, kAfter, "/r/p[2]", "<p n='x'/>", Reason::kOk,
       "<r>\n  <p n='a'/>\n  <p n='b'/>\n  <p n='x'/>\n  <p n='c'/>\n"
       "</r>\n"},
      {"before_first", three, kBefore, "/r/p[1]", "<p n='x'/>", Reason::kOk,
       "<r>\n  <p n='x'/>\n  <p n='a'/>\n  <p n='b'/>\n  <p n='c'/>\n"
       "</r>\n"},
      {"before_first_two", three, kBefore, "/r/p[1]", "<p n='x'/><p n='y'/>",
       Reason::kOk,
       "<r>\n  <p n='x'/>\n  <p n='y'/>\n  <p n='a'/>\n  <p n='b'/>\n"
       "  <p n='c'/>\n</r>\n"},
      {"before_second", three, kBefore, "/r/p[2]", "<p n='x'/>", Reason::kOk,
       "<r>\n  <p n='a'/>\n  <p n='x'/>\n  <p n='b'/>\n  <p n='c'/>\n"
       "</r>\n"},
      {"before_second_two", three, kBefore, "/r/p[2]", "<q/><p n='x'/>",
       Reason::kOk,
       "<r>\n  <p n='a'/>\n  <q/>\n  <p n='x'/>\n  <p n='b'/>\n"
       "  <p n='c'/>\n</r>\n"},
      {"before_last", three, kBefore, "/r/p[last()]", "<p n='x'/>",
       Reason::kOk,
       "<r>\n  <p n='a'/>\n  <p n='b'/>\n  <p n='x'/>\n  <p n='c'/>\n"
       "</r>\n"},
      {"after_a_condition_the_new_one_meets",
       "<r>\n  <p k='1'/>\n  <p k='2'/>\n</r>\n", kAfter, "/r/p[@k='1'][last()]",
       "<p k='1' n='x'/>", Reason::kOk,
       "<r>\n  <p k='1'/>\n  <p k='1' n='x'/>\n  <p k='2'/>\n</r>\n"},
      {"before_a_condition_the_new_one_meets",
       "<r>\n  <p k='2'/>\n  <p k='1'/>\n</r>\n", kBefore, "/r/p[@k='1'][1]",
       "<p k='1' n='x'>\n  <v/>\n</p>", Reason::kOk,
       "<r>\n  <p k='2'/>\n  <p k='1' n='x'>\n    <v/>\n  </p>\n"
       "  <p k='1'/>\n</r>\n"},
      {"after_a_condition", "<r>\n  <p k='1'/>\n  <p k='2'/>\n</r>\n", kAfter,
       "/r/p[@k='1']", "<p k='3'/>", Reason::kOk,
       "<r>\n  <p k='1'/>\n  <p k='3'/>\n  <p k='2'/>\n</r>\n"},
      {"standing_there_already_as_the_last", three, kAfter, "/r/p[last()]",
       "<p n='c'/>", Reason::kOk, three},
  };
}

TEST(InsertTest, EachFormBesideAPositionOrConditionRunTwiceAddsOnce) {
  for (const InsertCase& c : besideCases()) {
    std::string once;
    RunReport report;
    // What the first run reports as changed is not tested here, because the last row finds its
    // fragment in place at once and changes nothing even then.
    ASSERT_EQ(insertInto(c.document, c, false, once, report).reason, c.reason)
        << c.label;
    EXPECT_EQ(once, c.expected) << c.label;
    std::string twice;
    ASSERT_TRUE(insertInto(once, c, false, twice, report).ok()) << c.label;
    EXPECT_EQ(twice, once) << c.label << ": the second run added again";
    EXPECT_FALSE(report.changed) << c.label;
  }
}

// Repeats the same rows through the tool's arguments and exit codes, with the file on disk as the
// result.
TEST(InsertTest, EachFormBesideAPositionOrConditionExitsTwoThenZero) {
  testing_support::ScratchDir dir;
  const std::filesystem::path file = dir / "f.xml";
  for (const InsertCase& c : besideCases()) {
    // One file serves all rows, so it is written afresh to keep the previous row's result out of
    // this one.
    testing_support::writeBytes(file, c.document);
    // Both runs use this same list. besideCases holds only kBefore and kAfter, so a two-way choice
    // is enough; a kLastChild row would be run as --insert-after.
    const std::vector<std::string> arguments = {
        "--detailed-exitcode", "-i", file.string(),
        c.insert == Insert::kBefore ? "--insert-before" : "--insert-after",
        c.xpath, c.fragment};
    const testing_support::ToolResult first =
        testing_support::runTool(arguments);
    // Exit code 2 stands for a change and 0 for none. Only the row whose fragment is already the
    // last element expects the document back, and so 0 on the first run.
    EXPECT_EQ(first.exitCode, c.expected == c.document ? 0 : 2)
        << c.label << ": " << first.err;
    EXPECT_EQ(testing_support::readBytes(file), c.expected) << c.label;
    // Taken between the two runs, so that untouched() judges the second one alone.
    const testing_support::FileSnapshot snapshot(file);
    const testing_support::ToolResult second =
        testing_support::runTool(arguments);
    EXPECT_EQ(second.exitCode, 0) << c.label << ": " << second.err;
    EXPECT_TRUE(snapshot.untouched()) << c.label;
  }
}

// After the first insert a fragment that is not standing there goes in
// beside what the path now selects, once.
TEST(InsertTest, ANewFragmentStillGoesInBesideTheOnesBefore) {
  // Here expected is the text after three runs: the first fragment once, then the second fragment
  // twice.
  const struct {
    const char* label;
    Insert insert;
    const char* xpath;
    const char* first;
    const char* second;
    const char* expected;
  } cases[] = {
      {"after_last", Insert::kAfter, "/r/p[last()]", "<p n='x'/>",
       "<p n='y'/>", "<r><p n='a'/><p n='x'/><p n='y'/></r>"},
      {"after_last_two_then_one_of_them", Insert::kAfter, "/r/p[last()]",
       "<p n='x'/><p n='y'/>", "<p n='x'/>",
       "<r><p n='a'/><p n='x'/><p n='y'/><p n='x'/></r>"},
      {"before_first", Insert::kBefore, "/r/p[1]", "<p n='x'/>", "<p n='y'/>",
       "<r><p n='y'/><p n='x'/><p n='a'/></r>"},
      {"before_first_the_one_after", Insert::kBefore, "/r/p[1]", "<p n='x'/>",
       "<p n='a'/>", "<r><p n='a'/><p n='x'/><p n='a'/></r>"},
      {"after_first", Insert::kAfter, "/r/p[1]", "<p n='x'/>", "<p n='y'/>",
       "<r><p n='a'/><p n='y'/><p n='x'/></r>"},
  };
  // In the row that adds x and y and then x alone, the last p is y when the second fragment
  // arrives. The x in front of y does not count as standing there, so another x goes in behind y.
  // On the third run the last p is that x, and nothing is added. In the same way, a goes in before
  // x although an equal a already follows x.
  for (const auto& c : cases) {
    std::string document = "<r><p n='a'/></r>";
    // The repeat of c.second is the actual check for "once": a third run that added again would
    // show in the final text.
    for (const char* fragment : {c.first, c.second, c.second}) {
      const InsertCase insert{c.label, "", c.insert, c.xpath, fragment,
                              Reason::kOk, ""};
      std::string result;
      RunReport report;
      ASSERT_TRUE(insertInto(document, insert, false, result, report).ok())
          << c.label;
      // Each run starts from the text the previous one left, so the path is evaluated anew over
      // the elements added so far.
      document = result;
    }
    EXPECT_EQ(document, c.expected) << c.label;
  }
}

TEST(InsertTest, AllPutsThemAtEveryMatchInOneWrite) {
  const InsertCase c{"all",       "", Insert::kLastChild, "/r/a", "<x/>",
                     Reason::kOk, ""};
  std::string result;
  RunReport report;
  // The true is needed because the path matches two elements, which is refused as ambiguous
  // without it. The first is an empty-element tag and has to be opened; the second already has a
  // child and gets x after it.
  ASSERT_TRUE(
      insertInto("<r><a/><a><b/></a></r>", c, true, result, report).ok());
  EXPECT_EQ(result, "<r><a><x/></a><a><b/><x/></a></r>");
}

TEST(ReadingRunsTest, CountAndIgnoreMissing) {
  // Three a elements, two of them with k and one with a b inside, so the element, attribute and
  // any-depth counts come out as 3, 2 and 1.
  const std::string document = "<r><a k='1'/><a/><a k='2'><b>x</b></a></r>";
  const struct {
    const char* label;
    const char* xpath;
    bool count;
    std::string printed;  // --count's output
  } counts[] = {
      {"elements", "/r/a", true, "3\n"},
      {"with_the_attribute", "/r/a/@k", true, "2\n"},
      {"none_is_success", "/r/z", true, "0\n"},
      {"another_document_element", "/q/a", true, "0\n"},
      {"any_depth", "//b", true, "1\n"},
  };
  for (const auto& c : counts) {
    Options options;
    // A count is a reading run, so get is set along with count.
    options.strict = options.get = options.count = true;
    options.xpath = c.xpath;
    std::string edited, value;
    RunReport report;
    // Calls editDocument directly because the printed count comes back in value, which insertInto
    // does not hand out. A path that matches nothing must still succeed and print 0.
    ASSERT_TRUE(editDocument(document, options, edited, value, report).ok())
        << c.label;
    EXPECT_EQ(value, c.printed) << c.label;
  }
  // The first three rows expect the document back unchanged. In the second of them the element
  // a[2] exists but has no k, which counts as missing too, and no attribute is created. The last
  // row shows that a path that does match is still edited.
  const struct {
    const char* label;
    EditRequest edit;
    std::string expected;
  } missing[] = {
      {"set_nothing", {"/r/z", "v"}, document},
      {"attribute_not_there", {"/r/a[2]/@k", "v"}, document},
      {"add_nowhere", {"/r/z", "<x/>", false, Insert::kLastChild}, document},
      {"found_still_set",
       {"/r/a[3]/b", "y"},
       "<r><a k='1'/><a/><a k='2'><b>y</b></a></r>"},
  };
  for (const auto& c : missing) {
    Options options;
    options.strict = options.ignoreMissing = true;
    options.moreEdits.push_back(c.edit);
    std::string edited, value;
    RunReport report;
    ASSERT_TRUE(editDocument(document, options, edited, value, report).ok())
        << c.label;
    // The output holds the full document even when no edit applied, not an empty string.
    EXPECT_EQ(edited, c.expected) << c.label;
  }
}

TEST(ReadingRunsTest, CommandLineTakesTheNewOptions) {
  const char* argv[] = {
      "tagsplice",       "-i",   "f.xml", "--add",           "/r/a", "<x/>",
      "--insert-before", "/r/b", "<y/>",  "--ignore-missing"};
  Options options;
  std::string name;
  // The 10 is the number of entries in argv and has to follow any change to that list.
  ASSERT_TRUE(parseCommandLine(10, argv, options, name));
  // Has to hold before the two requests are indexed below; they are kept in the order given on the
  // command line.
  ASSERT_EQ(options.moreEdits.size(), 2u);
  EXPECT_EQ(options.moreEdits[0].insert, Insert::kLastChild);
  EXPECT_EQ(options.moreEdits[0].replacementText, "<x/>");
  EXPECT_EQ(options.moreEdits[1].insert, Insert::kBefore);
  // No argument in the list asks for strict by name, yet it must be on after parsing.
  EXPECT_TRUE(options.strict && options.ignoreMissing);
  std::string refusal;
  // Counting only reads, so it is refused together with an edit such as --add. The call below
  // drops just the --add part and has to pass, which ties the refusal to that combination.
  EXPECT_FALSE(checkArguments(
      {"tagsplice", "-i", "f", "--count", "-x", "/r", "--add", "/r", "<x/>"},
      refusal));
  EXPECT_TRUE(
      checkArguments({"tagsplice", "-i", "f", "--count", "-x", "/r"}, refusal))
      << refusal;
}

}  // namespace
}  // namespace tagsplice
