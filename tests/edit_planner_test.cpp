// The planners of each edit mode: --create, --delete, -e, the settle check
// and the -v notes and lines of the plain and strict edits. The tables edit
// documents in memory; a second run of each create on the built executable
// must leave the file untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "edit_run.h"
#include "outcome.h"
#include "reason_text.h"
#include "test_support.h"

namespace tagsplice {
namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::runProgram;
using testing_support::runTool;
using testing_support::ScratchDir;
using testing_support::ToolResult;
using testing_support::writeBytes;

// One row of an edit table: the document before, the edits applied to it in order, and what must
// come out. Rows that expect a refusal leave the expected text empty, because runTable compares
// the result only for a row that expects kOk and gets it.
struct EditCase {
  const char* label;
  std::string document;
  // Must hold at least one edit, since editAll reads the first without checking. A row written as
  // {path, text} leaves the remove flag false, and {path, "", true} is a delete.
  std::vector<EditRequest> edits;  // the first is -x/-t
  Reason reason;
  std::string expected;  // the document after the edits (kOk)
};

// Translates a row into Options and runs it in memory. The options come in by value, so the edits
// of one row are gone before the next row starts from the same flags.
Outcome editAll(const EditCase& c, Options options, std::string& result) {
  options.xpath = c.edits[0].xpath;
  options.replacementText = c.edits[0].replacementText;
  // A delete has no -x/-t form, so a leading one moves to moreEdits and the main path and text are
  // emptied again. For the row in_order_with_edits this gives an empty xpath and moreEdits holding
  // the delete of /c/a, then the setting of /c/b to 3.
  if (c.edits[0].remove) {
    options.xpath.clear();
    options.replacementText.clear();
    options.moreEdits.push_back(c.edits[0]);
  }
  // Starts at the second edit because the first was placed above. This has to come after the
  // push_back of a leading delete, or the edits would run out of order.
  options.moreEdits.insert(options.moreEdits.end(), c.edits.begin() + 1,
                           c.edits.end());
  testing_support::EditResult edited =
      testing_support::editText(c.document, options);
  result = std::move(edited.edited);
  return edited.outcome;
}

// Runs each row under the same flags. The checks do not abort the test, so one failing row still
// lets the later ones report, each under its label.
void runTable(const std::vector<EditCase>& cases, const Options& options) {
  for (const EditCase& c : cases) {
    std::string result;
    const Outcome outcome = editAll(c, options, result);
    EXPECT_EQ(outcome.reason, c.reason)
        << c.label << ": " << reasonText(outcome);
    // Both sides must be kOk before the texts are compared: a refused row has no expected text,
    // and an unexpected refusal has already been reported by the check above.
    if (c.reason == Reason::kOk && outcome.ok()) {
      EXPECT_EQ(result, c.expected) << c.label;
    }
  }
}

// The creates: each row made with --create (and so --strict).
std::vector<EditCase> createCases() {
  // These rows feed two tests, one in memory and one on the built executable, so a successful row
  // must also hold when its own output is edited again. The expected texts pin the layout rules. A
  // new attribute takes the quotes its element already uses, and double quotes where it has none.
  // A new child takes the indentation of its siblings, or one step more than its parent: a parent
  // at 2 blanks gets a child at 4, and in a document indented by 4 a parent at 4 gets a child at
  // 8.
  return {
      {"attribute_added_double_quotes",
       "<c>\n  <add key=\"A\" />\n</c>",
       {{"/c/add/@value", "1"}},
       Reason::kOk,
       "<c>\n  <add key=\"A\" value=\"1\" />\n</c>"},
      {"attribute_added_single_quotes",
       "<c>\n  <add key='A'/>\n</c>",
       {{"/c/add/@value", "1"}},
       Reason::kOk,
       "<c>\n  <add key='A' value='1'/>\n</c>"},
      {"attribute_added_no_quotes_seen",
       "<c><add>x</add></c>",
       {{"/c/add/@value", "1"}},
       Reason::kOk,
       "<c><add value=\"1\">x</add></c>"},
      {"attribute_with_quote_refused",
       "<c><add k='A'/></c>",
       {{"/c/add/@value", "it's"}},
       Reason::kQuoteInReplacement,
       ""},
      {"element_after_last_child",
       "<c>\n  <appSettings>\n    <add key=\"A\" value=\"1\" />\n"
       "  </appSettings>\n</c>\n",
       {{"/c/appSettings/add[@key=\"B\"]/@value", "2"}},
       Reason::kOk,
       "<c>\n  <appSettings>\n    <add key=\"A\" value=\"1\" />\n"
       "    <add key=\"B\" value=\"2\" />\n  </appSettings>\n</c>\n"},
      {"element_into_parent_without_children",
       "<c>\n    <appSettings>\n    </appSettings>\n</c>\n",
       {{"/c/appSettings/add[@key=B]/@value", "2"}},
       Reason::kOk,
       "<c>\n    <appSettings>\n        <add key=\"B\" value=\"2\" />\n"
       "    </appSettings>\n</c>\n"},
      {"parent_on_one_line",
       "<c>\n  <s><add k='A'/></s>\n</c>",
       {{"/c/s/add[@k=B]", "t"}},
       Reason::kOk,
       "<c>\n  <s><add k='A'/><add k='B'>t</add></s>\n</c>"},
      {"empty_element_parent_opened",
       "<c>\n  <appSettings/>\n</c>",
       {{"/c/appSettings/add[@key=K]/@value", "v"}},
       Reason::kOk,
       "<c>\n  <appSettings>\n    <add key=\"K\" value=\"v\" />\n"
       "  </appSettings>\n</c>"},
      {"crlf_document",
       "<c>\r\n\t<a>1</a>\r\n</c>\r\n",
       {{"/c/b", "2"}},
       Reason::kOk,
       "<c>\r\n\t<a>1</a>\r\n\t<b>2</b>\r\n</c>\r\n"},
      {"child_text_element_like_its_sibling",
       "<configuration>\n  <property>\n    <name>a</name>\n"
       "    <value>1</value>\n  </property>\n</configuration>\n",
       {{"/configuration/property[name=b]/value", "2"}},
       Reason::kOk,
       "<configuration>\n  <property>\n    <name>a</name>\n"
       "    <value>1</value>\n  </property>\n  <property>\n"
       "    <name>b</name>\n    <value>2</value>\n  </property>\n"
       "</configuration>\n"},
      {"sibling_on_one_line_is_the_model",
       "<c>\n  <p><n>a</n><v>1</v></p>\n</c>",
       {{"/c/p[n=b]/v", "2"}},
       Reason::kOk,
       "<c>\n  <p><n>a</n><v>1</v></p>\n  <p><n>b</n><v>2</v></p>\n</c>"},
      {"chain_of_missing_steps",
       "<c>\n  <x/>\n</c>",
       {{"/c/a/b[@k=1]/d", "v"}},
       Reason::kOk,
       "<c>\n  <x/>\n  <a>\n    <b k=\"1\">\n      <d>v</d>\n    </b>\n"
       "  </a>\n</c>"},
      {"predicate_values_escaped",
       "<c>\n</c>",
       {{"/c/a[@k='x&y']", "v"}},
       Reason::kOk,
       "<c>\n  <a k=\"x&amp;y\">v</a>\n</c>"},
      {"position_refused",
       "<c><a/></c>",
       {{"/c/a/b[2]", "v"}},
       Reason::kCannotCreate,
       ""},
      {"any_depth_refused",
       "<c/>",
       {{"/c//b", "v"}},
       Reason::kCannotCreate,
       ""},
      {"any_name_refused", "<c/>", {{"/c/*", "v"}}, Reason::kCannotCreate, ""},
      {"another_document_element",
       "<c/>",
       {{"/d/b", "v"}},
       Reason::kNoMatch,
       ""},
      {"ambiguous_parent",
       "<c><a/><a/></c>",
       {{"/c/a/b", "v"}},
       Reason::kAmbiguous,
       ""},
      {"existing_one_set_not_duplicated",
       "<c><add k='A' v='1'/></c>",
       {{"/c/add[@k=A]/@v", "2"}},
       Reason::kOk,
       "<c><add k='A' v='2'/></c>"},
      {"second_edit_sees_the_first",
       "<c>\n  <a/>\n</c>",
       {{"/c/s/add[@key=K]/@value", "1"}, {"/c/s/add[@key=K]/@value", "2"}},
       Reason::kOk,
       "<c>\n  <a/>\n  <s>\n    <add key=\"K\" value=\"2\" />\n  </s>\n</c>"},
      {"child_of_empty_parent_on_its_own_line",
       "<configuration>\n  <appSettings></appSettings>\n</configuration>\n",
       {{"/configuration/appSettings/add[@key=K]/@value", "v"}},
       Reason::kOk,
       "<configuration>\n  <appSettings>\n    <add key=\"K\" value=\"v\" />\n"
       "  </appSettings>\n</configuration>\n"},
      {"empty_parent_inside_a_line_stays_inline",
       "<c><s></s></c>",
       {{"/c/s/a", "v"}},
       Reason::kOk,
       "<c><s><a>v</a></s></c>"},
      {"attribute_on_a_line_of_its_own_like_the_others",
       "<manifest xmlns:android=\"urn:a\">\n  <application\n"
       "      android:icon=\"i\"\n"
       "      android:label=\"l\" >\n  </application>\n</manifest>\n",
       {{"/manifest/application/@android:theme", "t"}},
       Reason::kOk,
       "<manifest xmlns:android=\"urn:a\">\n  <application\n"
       "      android:icon=\"i\"\n"
       "      android:label=\"l\"\n      android:theme=\"t\" >\n"
       "  </application>\n</manifest>\n"},
      {"attribute_aligned_after_the_name_line",
       "<c>\r\n  <a x='1'\r\n     y='2'/>\r\n</c>",
       {{"/c/a/@z", "3"}},
       Reason::kOk,
       "<c>\r\n  <a x='1'\r\n     y='2'\r\n     z='3'/>\r\n</c>"},
      {"empty_text_on_an_empty_element",
       "<c>\n  <w>\n    <m/>\n  </w>\n</c>",
       {{"/c/w/v", ""}},
       Reason::kOk,
       "<c>\n  <w>\n    <m/>\n    <v />\n  </w>\n</c>"},
  };
}

TEST(CreateTest, MakesWhatIsMissingLaidOutLikeTheDocument) {
  Options options;
  // Options are filled by hand here, so strict has to be set along with create; the executable
  // test below passes just --create.
  options.create = options.strict = true;
  runTable(createCases(), options);
}

// The command line of an edit case's edits.
std::vector<std::string> editArguments(const EditCase& c) {
  std::vector<std::string> arguments;
  // The first edit becomes -x/-t and later ones -s, in row order, because a later edit may depend
  // on an earlier one. The row second_edit_sees_the_first turns into -x P -t 1 -s P 2, with P the
  // same path twice.
  for (size_t k = 0; k < c.edits.size(); ++k) {
    const EditRequest& edit = c.edits[k];
    // Tested before the position, so that a delete in first place is not written as -x/-t.
    if (edit.remove) {
      arguments.insert(arguments.end(), {"--delete", edit.xpath});
    } else if (k == 0) {
      arguments.insert(arguments.end(),
                       {"-x", edit.xpath, "-t", edit.replacementText});
    } else {
      arguments.insert(arguments.end(),
                       {"-s", edit.xpath, edit.replacementText});
    }
  }
  return arguments;
}

// Every create that succeeds settles at once: the same command run again
// exits 0 with --detailed-exitcode and leaves the file as it is.
TEST(CreateTest, EveryCreateSettlesInOneRun) {
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  for (const EditCase& c : createCases()) {
    // A refused create writes nothing that could settle, so the row has no part in this test.
    if (c.reason != Reason::kOk) continue;
    // The one scratch file is written afresh for each row, which keeps the result of the previous
    // row out of this one.
    writeBytes(file, c.document);
    std::vector<std::string> arguments = {"--create", "--detailed-exitcode",
                                          "-i", file.string()};
    const std::vector<std::string> edits = editArguments(c);
    arguments.insert(arguments.end(), edits.begin(), edits.end());
    const ToolResult first = runTool(arguments);
    // With --detailed-exitcode, 2 means the file changed and 0 that it did not. The expected
    // status is derived from the row, so a row whose edits change nothing could be added without
    // touching this test.
    EXPECT_EQ(first.exitCode, c.expected == c.document ? 0 : 2)
        << c.label << ": " << first.err;
    EXPECT_EQ(readBytes(file), c.expected) << c.label;
    // Must be taken between the two runs: earlier it would record the document before the create,
    // later it could not show what the second run did. Comparing the bytes alone would also pass
    // if the second run wrote the same content again.
    const testing_support::FileSnapshot snapshot(file);
    const ToolResult second = runTool(arguments);
    // The status speaks of the end result, not of single edits. In second_edit_sees_the_first the
    // second run sets the value from 2 to 1 and back to 2, which must count as no change.
    EXPECT_EQ(second.exitCode, 0) << c.label << ": " << second.err;
    EXPECT_TRUE(snapshot.untouched()) << c.label;
    EXPECT_EQ(readBytes(file), c.expected) << c.label;
  }
}

// Covers what goes along with the deleted thing. An element filling its own lines takes its
// indentation and line end with it, while one inside a line leaves its neighbours touching. An
// attribute takes the blanks before it: in k="1"  v = '2' w='3' the two blanks before v go and the
// one before w stays. A path that finds nothing counts as already deleted, unless it names another
// document element, which gives kNoMatch.
TEST(DeleteTest, LeavesNoTrace) {
  Options options;
  options.strict = true;
  const std::vector<EditCase> cases = {
      {"whole_lines",
       "<c>\n  <add k='A'/>\n  <add k='B'>\n    x\n  </add>\n  <add k='C'/>\n"
       "</c>\n",
       {{"/c/add[@k=B]", "", true}},
       Reason::kOk,
       "<c>\n  <add k='A'/>\n  <add k='C'/>\n</c>\n"},
      {"crlf_line",
       "<c>\r\n  <a/>\r\n  <b/>\r\n</c>",
       {{"/c/a", "", true}},
       Reason::kOk,
       "<c>\r\n  <b/>\r\n</c>"},
      {"inline_element",
       "<c><a/><b>1</b><d/></c>",
       {{"/c/b", "", true}},
       Reason::kOk,
       "<c><a/><d/></c>"},
      {"attribute_with_blank",
       "<c><a k=\"1\"  v = '2' w='3'/></c>",
       {{"/c/a/@v", "", true}},
       Reason::kOk,
       "<c><a k=\"1\" w='3'/></c>"},
      {"nothing_to_delete",
       "<c><a/></c>",
       {{"/c/b", "", true}},
       Reason::kOk,
       "<c><a/></c>"},
      {"attribute_already_gone",
       "<c><a/></c>",
       {{"/c/a/@v", "", true}},
       Reason::kOk,
       "<c><a/></c>"},
      {"attribute_of_missing_element_is_deleted_already",
       "<c><a/></c>",
       {{"/c/x/y/@k", "", true}},
       Reason::kOk,
       "<c><a/></c>"},
      {"any_depth_missing_is_deleted_already",
       "<c><a/></c>",
       {{"//x", "", true}},
       Reason::kOk,
       "<c><a/></c>"},
      {"parent_missing_is_deleted_already",
       "<c><a/></c>",
       {{"/c/x/b", "", true}},
       Reason::kOk,
       "<c><a/></c>"},
      {"another_document_element_fails",
       "<c><a/></c>",
       {{"/d/a", "", true}},
       Reason::kNoMatch,
       ""},
      {"several_refused_without_all",
       "<c><a/><a/></c>",
       {{"/c/a", "", true}},
       Reason::kAmbiguous,
       ""},
      {"in_order_with_edits",
       "<c>\n  <a>1</a>\n  <b>2</b>\n</c>",
       {{"/c/a", "", true}, {"/c/b", "3"}},
       Reason::kOk,
       "<c>\n  <b>3</b>\n</c>"},
  };
  runTable(cases, options);
  // Switched on after the table has run, because the row several_refused_without_all needs it off.
  // The same path /c/a with two matches is ambiguous there and removes both here.
  options.all = true;
  runTable({{"all_matches",
             "<c>\n  <a/>\n  <b/>\n  <a>x</a>\n</c>",
             {{"/c/a", "", true}},
             Reason::kOk,
             "<c>\n  <b/>\n</c>"}},
           options);
}

// The texts are given as plain values, and what gets escaped depends on where they land. In
// content &, < and > are replaced while quotes and the line feed stay. In an attribute just the
// quote that delimits it is replaced, so the same a"b'c yields &quot; in one row and &apos; in the
// other. Tab, CR and LF become character references there, because an XML parser would otherwise
// read them back as blanks.
TEST(EscapeTest, TextsGoInAsValues) {
  Options options;
  options.escape = true;
  const std::vector<EditCase> cases = {
      {"content",
       "<r>\n<a>1</a>\n</r>",
       {{"/r/a", "p&ss<1>\"'\n"}},
       Reason::kOk,
       "<r>\n<a>p&amp;ss&lt;1&gt;\"'\n</a>\n</r>"},
      {"double_quoted_attribute",
       "<r><a v=\"1\"/></r>",
       {{"/r/a/@v", "a\"b'c\td"}},
       Reason::kOk,
       "<r><a v=\"a&quot;b'c&#9;d\"/></r>"},
      {"single_quoted_attribute",
       "<r><a v='1'/></r>",
       {{"/r/a/@v", "a\"b'c\r\n"}},
       Reason::kOk,
       "<r><a v='a\"b&apos;c&#13;&#10;'/></r>"},
  };
  runTable(cases, options);
  options.strict = true;
  // The same rows again, since the plain and the strict walk must put in the same escaped text.
  runTable(cases, options);
}

TEST(EscapeTest, GetPrintsTheDecodedValue) {
  Options options;
  options.get = options.escape = true;
  // Reads through both walks; the flag is streamed into the messages so that a failure tells which
  // one it was.
  for (bool strict : {false, true}) {
    options.strict = strict;
    std::string result, value;
    RunReport report;
    // Set inside the loop because the second half of each pass leaves the path at /r/b/@v.
    options.xpath = "/r/a";
    ASSERT_TRUE(
        editDocument("<r>\n<a>x &amp; &lt;<![CDATA[<y>]]>&#65;</a>\n</r>",
                     options, result, value, report)
            .ok());
    // Pieced together from four parts: "x &amp; " reads as "x & ", &lt; as <, the CDATA section
    // gives its content <y> as it stands, and &#65; is A. That makes x & <<y>A.
    EXPECT_EQ(value, "x & <<y>A") << strict;
    options.xpath = "/r/b/@v";
    ASSERT_TRUE(editDocument("<r>\n<b v='&quot;q&apos;'/>\n</r>", options,
                             result, value, report)
                    .ok());
    EXPECT_EQ(value, "\"q'") << strict;
  }
}

// Strict stays off here, so the walk can land on an <E> that the strict one would pass over. The
// edit is made all the same, and the note tells where it went.
TEST(PlainWalkNoteTest, SaysWhenTheEditStandsInACommentOrDeeper) {
  Options options;
  options.verbose = true;
  options.replacementText = "N";
  std::string result, value;
  RunReport report;
  options.xpath = "/S/E";
  ASSERT_TRUE(editDocument("<S>\n  <!-- <E>x</E> -->\n  <E>y</E>\n</S>",
                           options, result, value, report)
                  .ok());
  EXPECT_EQ(describe(report, "tagsplice", "f.xml"),
            "tagsplice: f.xml: note: the <E ...> edited stands inside a "
            "comment at 2:3; --strict skips comments\n"
            "tagsplice: f.xml: replaced the content of /S/E, line 2\n");
  options.xpath = "/S/E";
  ASSERT_TRUE(editDocument("<S>\n  <x>\n <E>y</E>\n  </x>\n</S>", options,
                           result, value, report)
                  .ok());
  EXPECT_NE(describe(report, "tagsplice", "f.xml")
                .find("note: the <E ...> edited at 3:2 is not a direct child "
                      "of <S>"),
            std::string::npos);
  ASSERT_TRUE(
      editDocument("<S>\n <E>y</E>\n</S>", options, result, value, report)
          .ok());
  // The report is the one used for the two edits before, so this also requires that a run drops
  // the notes of an earlier one.
  EXPECT_TRUE(report.notes.empty());
}

}  // namespace
}  // namespace tagsplice

namespace tagsplice {
namespace {

}  // namespace
}  // namespace tagsplice

namespace tagsplice {
namespace {

// How a settle case is run: -x/-t alone, with --create, or as --make.
enum class Making { kNone, kCreate, kMake };

// An edit whose new value undoes a condition of its own path is the user's
// one-shot edit where the run does not create: it is made, and -v notes
// that the path no longer selects it. With --create or --make (which
// promise that a second run finds what the first wrote) it is refused.
TEST(SettleTest, AnEditThatUndoesItsOwnConditionIsRefusedOnlyWhereItCreates) {
  // The condition need not sit on the element edited: with /r/a[.='x']/b, setting b to y changes
  // the text of a as well, so [.='x'] fails. The last three rows set a value that leaves the
  // condition true, and so they pass even with --create.
  const struct {
    const char* label;
    const char* document;
    const char* xpath;
    const char* text;
    Making making;
    Reason reason;
    // Empty in a kOk row means that no note is expected. In a kUnsettled row it is compared as it
    // stands: markup_adds_a_match has no condition in its path //a, and fails because the inserted
    // <a/> would be a second match.
    const char* condition;  // named in the reason (kUnsettled) or the note
    const char* expected;   // the document after it (kOk)
  } cases[] = {
      {"create_replaces_the_child_tested", "<b><beers/></b>",
       "/b/beers/beer[brand='Duvel']", "Strong", Making::kCreate,
       Reason::kUnsettled, "[brand='Duvel']", ""},
      {"replace_removes_the_child_tested",
       "<b><beer><brand>Duvel</brand></beer></b>", "/b/beer[brand='Duvel']",
       "Strong", Making::kNone, Reason::kOk, "[brand='Duvel']",
       "<b><beer>Strong</beer></b>"},
      {"replace_removes_the_child_tested_create",
       "<b><beer><brand>Duvel</brand></beer></b>", "/b/beer[brand='Duvel']",
       "Strong", Making::kCreate, Reason::kUnsettled, "[brand='Duvel']", ""},
      {"own_text_changed", "<r><item>q</item></r>", "/r/item[.='q']", "r",
       Making::kNone, Reason::kOk, "[.='q']", "<r><item>r</item></r>"},
      {"own_text_changed_create", "<r><item>q</item></r>", "/r/item[.='q']",
       "r", Making::kCreate, Reason::kUnsettled, "[.='q']", ""},
      {"own_text_changed_make", "<r><item>q</item></r>", "/r/item[.='q']", "r",
       Making::kMake, Reason::kUnsettled, "[.='q']", ""},
      {"own_text_created", "<r/>", "/r/item[.='q']", "r", Making::kCreate,
       Reason::kUnsettled, "[.='q']", ""},
      {"attribute_tested_and_set", "<r><a k='1'/></r>", "/r/a[@k='1']/@k", "2",
       Making::kNone, Reason::kOk, "[@k='1']", "<r><a k='2'/></r>"},
      {"attribute_tested_and_set_create", "<r><a k='1'/></r>",
       "/r/a[@k='1']/@k", "2", Making::kCreate, Reason::kUnsettled, "[@k='1']",
       ""},
      {"attribute_tested_and_set_make", "<r><a k='1'/></r>", "/r/a[@k='1']/@k",
       "2", Making::kMake, Reason::kUnsettled, "[@k='1']", ""},
      {"attribute_tested_and_made", "<r><a/></r>", "/r/a[@k='1']/@k", "2",
       Making::kCreate, Reason::kUnsettled, "[@k='1']", ""},
      {"ancestor_text_tested", "<r><a><b>x</b></a></r>", "/r/a[.='x']/b", "y",
       Making::kNone, Reason::kOk, "[.='x']", "<r><a><b>y</b></a></r>"},
      {"ancestor_text_tested_create", "<r><a><b>x</b></a></r>", "/r/a[.='x']/b",
       "y", Making::kCreate, Reason::kUnsettled, "[.='x']", ""},
      {"child_of_a_later_step_tested",
       "<p><ds><d><id>transport</id></d></ds></p>", "/p/ds/d[id=transport]/id",
       "x", Making::kNone, Reason::kOk, "[id=transport]",
       "<p><ds><d><id>x</id></d></ds></p>"},
      // A second run would edit another element: refused without a create.
      {"another_element_selected_next", "<r><a>q</a><a>q</a></r>",
       "/r/a[.='q'][1]", "z", Making::kNone, Reason::kUnsettled, "[.='q']", ""},
      {"markup_adds_a_match", "<r><a/></r>", "//a", "<a/>", Making::kNone,
       Reason::kUnsettled, "", ""},
      {"same_value_set_is_fine", "<r><item>q</item></r>", "/r/item[.='q']", "q",
       Making::kCreate, Reason::kOk, "", "<r><item>q</item></r>"},
      {"same_attribute_set_is_fine", "<r><a k='1'/></r>", "/r/a[@k='1']/@k",
       "1", Making::kCreate, Reason::kOk, "", "<r><a k='1'/></r>"},
      {"other_child_set_is_fine",
       "<r><p><name>n</name><value>1</value></p></r>", "/r/p[name=n]/value",
       "2", Making::kCreate, Reason::kOk, "",
       "<r><p><name>n</name><value>2</value></p></r>"},
  };
  for (const auto& c : cases) {
    Options options;
    options.strict = true;
    // Needed for the note checks below: without it an edit that undoes its condition leaves no
    // note.
    options.verbose = true;
    options.create = c.making == Making::kCreate;
    // A --make is an entry of its own in moreEdits, marked by the last true, with remove off and
    // no insert position. The main path and text stay empty and create stays off, so the promise
    // to settle comes from the entry itself.
    if (c.making == Making::kMake) {
      options.moreEdits.push_back(
          {c.xpath, c.text, false, Insert::kNone, true});
    } else {
      options.xpath = c.xpath;
      options.replacementText = c.text;
    }
    const testing_support::EditResult once =
        testing_support::editText(c.document, options);
    // Stops the test on a mismatch, because what is read below depends on the outcome being the
    // expected one.
    ASSERT_EQ(once.outcome.reason, c.reason) << c.label;
    if (c.reason == Reason::kUnsettled) {
      // The facts are fetched by type, and the pointer is checked before it is used. The condition
      // in them lets the message name the part of the path that the new value breaks.
      const UnsettledFacts* facts = once.outcome.get<UnsettledFacts>();
      ASSERT_NE(facts, nullptr) << c.label;
      EXPECT_EQ(facts->condition, c.condition) << c.label;
      // A refused row has neither a text nor notes to compare.
      continue;
    }
    EXPECT_EQ(once.edited, c.expected) << c.label;
    const bool undone = *c.condition != '\0';
    // The exact count matters in both directions: a row that keeps its condition must stay silent,
    // and notes[0] is read next.
    ASSERT_EQ(once.report.notes.size(), undone ? 1u : 0u) << c.label;
    if (!undone) continue;
    EXPECT_EQ(once.report.notes[0].kind, WalkNote::Kind::kNoLongerSelected)
        << c.label;
    // For this kind of note the parent field carries the undone condition rather than an element
    // name.
    EXPECT_EQ(once.report.notes[0].parent, c.condition) << c.label;
    // The same run again finds nothing to edit.
    const testing_support::EditResult twice =
        testing_support::editText(once.edited, options);
    // The result is edited again with the same options. After own_text_changed the item holds r,
    // so [.='q'] selects nothing and the run ends in kNoMatch instead of editing something else.
    EXPECT_EQ(twice.outcome.reason, Reason::kNoMatch) << c.label;
  }
}

// -v says that the path no longer selects what the edit changed, and how
// many of them a second run would find.
TEST(SettleTest, VerboseSaysThePathNoLongerSelectsTheEdit) {
  Options options;
  options.strict = true;
  options.verbose = true;
  options.xpath = "/r/item[.='q']";
  options.replacementText = "r";
  testing_support::EditResult run =
      testing_support::editText("<r>\n<item>q</item>\n</r>", options);
  ASSERT_TRUE(run.outcome.ok());
  EXPECT_EQ(describe(run.report, "tagsplice", "f.xml"),
            "tagsplice: f.xml: note: after this edit /r/item[.='q'] no longer "
            "selects what it edited (the new value undoes [.='q']); a second "
            "run would find nothing\n"
            "tagsplice: f.xml: replaced the content of /r/item[.='q'], "
            "line 2\n");
  // Of two edited, the one whose text stays other than "z" is still
  // selected.
  options.all = true;
  options.xpath = "/r/a[.!='z']/b";
  options.replacementText = "z";
  run =
      testing_support::editText("<r><a><b>q</b></a><a>q<b/></a></r>", options);
  ASSERT_TRUE(run.outcome.ok());
  EXPECT_EQ(run.edited, "<r><a><b>z</b></a><a>q<b>z</b></a></r>");
  // The first <a> now reads z, so [.!='z'] drops it. The second has its own q in front of the new
  // z and reads qz, so it is still selected: 1 of the 2.
  EXPECT_NE(describe(run.report, "tagsplice", "f.xml")
                .find("; a second run would find 1 of the 2\n"),
            std::string::npos);
}

// Without -v an edit that undoes its own path is made all the same, and
// notes nothing.
TEST(SettleTest, TheOneShotEditNeedsNoVerbose) {
  Options options;
  options.strict = true;
  options.xpath = "/r/item[.='q']";
  options.replacementText = "r";
  const testing_support::EditResult once =
      testing_support::editText("<r><item>q</item></r>", options);
  ASSERT_TRUE(once.outcome.ok());
  EXPECT_EQ(once.edited, "<r><item>r</item></r>");
  // The same edit as the row own_text_changed above, which with verbose on records one note.
  EXPECT_TRUE(once.report.notes.empty());
}

// Old and new content are compared by what they read as, not by their bytes. Both it&apos;s &#38;
// and it's &amp; read as it's &, and x<![CDATA[<y>]]> reads the same as <![CDATA[x]]>&lt;y>.
// Escape is off, so the replacement texts here are markup and their references and CDATA sections
// count as such.
TEST(SettleTest, AValueAlreadyThereIsNoChange) {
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
      {"empty_cdata_is_no_text", "<r><dir><![CDATA[]]></dir></r>", "/r/dir",
       ""},
      {"empty_cdata_on_empty_element", "<r><b/></r>", "/r/b", "<![CDATA[]]>"},
      {"cdata_and_text_read_alike", "<r><a>x<![CDATA[<y>]]></a></r>", "/r/a",
       "<![CDATA[x]]>&lt;y>"},
      {"final_text_step", "<r><a>1</a></r>", "/r/a/text()", "&#49;"},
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
    // The document keeps its own spelling: where the values are equal, the replacement's way of
    // escaping does not take over, and <a /> stays as it is.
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
    // The edit goes in as a further one with the main path left empty, so the delete row and the
    // create rows can share this loop. Create is on for the whole table and does not alter the
    // delete.
    options.moreEdits.push_back(c.edit);
    std::string edited, value;
    RunReport report;
    ASSERT_TRUE(editDocument(document, options, edited, value, report).ok())
        << c.label;
    // Compares the complete output, so an additional note or line would fail the row. The edited
    // text is added to the message so that the lines can be counted by eye.
    EXPECT_EQ(describe(report, "t", "f"), std::string("t: f: ") + c.said + "\n")
        << c.label << "\n"
        << edited;
  }
}

}  // namespace
}  // namespace tagsplice
