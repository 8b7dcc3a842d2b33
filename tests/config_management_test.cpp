// What configuration management asks of the tool: --create, --delete, -e,
// --detailed-exitcode and --diff, and the -v notes of the plain walk. The
// tables edit documents in memory; the exit statuses, the untouched file
// and the diff are checked on the built executable.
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

// The tables here run edits in memory and compare the outcome and the resulting text, while the
// later tests start the executable and look at exit status, output and the file on disk. A row
// holds a document, its edits in order and the expected reason. It reaches editDocument through
// runTable and editAll, or becomes a command line through editArguments, so the create rows serve
// both routes. The two translations have to put the edits in the same order, since a later edit
// may depend on what an earlier one left. Tests on the executable write their scratch file anew
// for each table row.
struct EditCase {
  const char* label;
  std::string document;
  std::vector<EditRequest> edits;  // the first is -x/-t
  // Compared for each row, refusals included. A row with any other reason than kOk leaves expected
  // empty, and that empty text is not compared with anything.
  Reason reason;
  std::string expected;  // the document after the edits (kOk)
};

// Spreads a row over the two places Options has for edits: the single xpath and replacementText
// pair, and the moreEdits list. Options comes by value, so what is added here is gone before the
// next row. The row needs at least one edit, because edits[0] is read without a check.
Outcome editAll(const EditCase& c, Options options, std::string& result) {
  options.xpath = c.edits[0].xpath;
  options.replacementText = c.edits[0].replacementText;
  // The single pair has no room for the remove flag, so a leading delete goes into moreEdits and
  // the pair is emptied. With the edits {delete /c/a, set /c/b to 3}, xpath ends up empty and
  // moreEdits holds both, the delete first.
  if (c.edits[0].remove) {
    options.xpath.clear();
    options.replacementText.clear();
    options.moreEdits.push_back(c.edits[0]);
  }
  // Appended after a possible leading delete, so the row's order is kept. For a row with one edit
  // the range is empty and nothing is added.
  options.moreEdits.insert(options.moreEdits.end(), c.edits.begin() + 1,
                           c.edits.end());
  std::string value;
  RunReport report;
  return editDocument(c.document, options, result, value, report);
}

// Runs each row on its own copy of the options. A wrong reason is reported with the row's label
// and the tool's own reason text, and the loop goes on, so one bad row does not hide the ones
// after it.
void runTable(const std::vector<EditCase>& cases, const Options& options) {
  for (const EditCase& c : cases) {
    std::string result;
    const Outcome outcome = editAll(c, options, result);
    EXPECT_EQ(outcome.reason, c.reason)
        << c.label << ": " << reasonText(outcome);
    // The text is compared only when success was both expected and reached. After an unexpected
    // failure the reason check has already spoken, and a second message about the text would add
    // nothing.
    if (c.reason == Reason::kOk && outcome.ok()) {
      EXPECT_EQ(result, c.expected) << c.label;
    }
  }
}

// The creates: each row made with --create (and so --strict).
std::vector<EditCase> createCases() {
  // The rows fix how new markup copies its surroundings. An attribute takes the quotes seen in its
  // tag, double ones if there are none, so it's is refused where the tag uses single quotes. A
  // child goes after the last sibling with its indentation, or one step deeper than a childless
  // parent: 4 blanks for appSettings give 8 for add. A condition such as [@key=B] becomes an
  // attribute and [name=b] a child element. A position, // or * does not say what to make and
  // gives kCannotCreate.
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

// Checks the create rows in memory, refusals included. EveryCreateSettlesInOneRun takes the
// successful ones through the executable.
TEST(CreateTest, MakesWhatIsMissingLaidOutLikeTheDocument) {
  Options options;
  // No command line is parsed on this route, so strict is set by hand next to create. The
  // executable gets only --create for the same rows and must reach the same text.
  options.create = options.strict = true;
  runTable(createCases(), options);
}

// The command line of an edit case's edits.
std::vector<std::string> editArguments(const EditCase& c) {
  // The counterpart of editAll for the executable. The first edit becomes -x and -t, later ones -s
  // with path and text, and a delete becomes --delete wherever it stands. Two edits thus give -x
  // P1 -t T1 -s P2 T2, in the row's order.
  std::vector<std::string> arguments;
  for (size_t k = 0; k < c.edits.size(); ++k) {
    const EditRequest& edit = c.edits[k];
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
    // A refused row has no settled state to come back to, so only the kOk rows are run.
    if (c.reason != Reason::kOk) continue;
    writeBytes(file, c.document);
    std::vector<std::string> arguments = {"--create", "--detailed-exitcode",
                                          "-i", file.string()};
    const std::vector<std::string> edits = editArguments(c);
    arguments.insert(arguments.end(), edits.begin(), edits.end());
    const ToolResult first = runTool(arguments);
    // With --detailed-exitcode, 2 means changed and 0 means already as asked. The condition allows
    // for a row whose expected text equals its document; such a row would have to exit 0 on the
    // first run too.
    EXPECT_EQ(first.exitCode, c.expected == c.document ? 0 : 2)
        << c.label << ": " << first.err;
    EXPECT_EQ(readBytes(file), c.expected) << c.label;
    // The time is set back an hour so that a rewrite by the second run shows. Without this, both
    // runs could fall within one tick of the file system's clock and a rewrite would pass
    // unnoticed.
    fs::last_write_time(file,
                        fs::last_write_time(file) - std::chrono::hours(1));
    const auto time = fs::last_write_time(file);
    // Taken after the first run, which is expected to write. Time, identity and bytes are then all
    // compared after the second run, so putting an equal file in its place counts as a change as
    // well.
    const auto identity = testing_support::fileIdentity(file);
    // Status 0 has to depend on the final text, not on the single edits. In
    // second_edit_sees_the_first the file already holds value 2; the repeated run sets it to 1 and
    // then to 2 again, and must still report no change.
    const ToolResult second = runTool(arguments);
    EXPECT_EQ(second.exitCode, 0) << c.label << ": " << second.err;
    EXPECT_EQ(fs::last_write_time(file), time) << c.label;
    EXPECT_EQ(testing_support::fileIdentity(file), identity) << c.label;
    EXPECT_EQ(readBytes(file), c.expected) << c.label;
  }
}

// Deleting has to take the layout that belonged to the target along, and must succeed when the
// target is already gone, so that a repeated delete settles like a repeated create.
TEST(DeleteTest, LeavesNoTrace) {
  Options options;
  options.strict = true;
  // An element alone on its lines goes with its indentation and line end, CR LF included, while
  // one inside a line goes by itself. An attribute takes the blanks before it: of k="1", two
  // blanks, v = '2', one blank, w='3', the two blanks go with v and the one before w stays. A
  // missing target or parent is kOk with the text unchanged, but a path naming another document
  // element is kNoMatch, since it does not fit this document at all.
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
  // Set only after the table above has run, because the row several_refused_without_all needs it
  // off to get kAmbiguous. With it on, both a elements go, each with its whole line.
  options.all = true;
  runTable({{"all_matches",
             "<c>\n  <a/>\n  <b/>\n  <a>x</a>\n</c>",
             {{"/c/a", "", true}},
             Reason::kOk,
             "<c>\n  <b/>\n</c>"}},
           options);
}

// Escaping depends on where the text lands. In content, the ampersand and the angle brackets are
// replaced while quotes and line ends stay. In an attribute, the quote that delimits it is
// replaced and the other kind stays.
TEST(EscapeTest, TextsGoInAsValues) {
  Options options;
  options.escape = true;
  // In attributes a tab, CR or LF becomes a character reference, because an XML parser turns a raw
  // one into a blank when it normalizes the value. A tab goes in as &#9; and CR LF as &#13;&#10;,
  // so the value reads back unchanged.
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
  // The same rows again through the strict walk: the escaped text must not depend on which walk
  // found the target.
  options.strict = true;
  runTable(cases, options);
}

TEST(EscapeTest, GetPrintsTheDecodedValue) {
  Options options;
  // Together with get, escape works the other way round and decodes what is read. The loop below
  // asks this of both walks.
  options.get = options.escape = true;
  for (bool strict : {false, true}) {
    options.strict = strict;
    std::string result, value;
    RunReport report;
    options.xpath = "/r/a";
    ASSERT_TRUE(
        editDocument("<r>\n<a>x &amp; &lt;<![CDATA[<y>]]>&#65;</a>\n</r>",
                     options, result, value, report)
            .ok());
    // References are decoded and the CDATA section gives its characters as they are: &amp; gives
    // an ampersand, &lt; a left angle bracket, the section <y>, and &#65; the letter A.
    EXPECT_EQ(value, "x & <<y>A") << strict;
    options.xpath = "/r/b/@v";
    ASSERT_TRUE(editDocument("<r>\n<b v='&quot;q&apos;'/>\n</r>", options,
                             result, value, report)
                    .ok());
    // Both quote references are decoded, although only the single quote would have needed one
    // inside this single-quoted value.
    EXPECT_EQ(value, "\"q'") << strict;
  }
}

// The plain walk also finds tags inside comments and at deeper levels than the path says. It edits
// them all the same, and the verbose report has to tell the user so.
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
  // E is now a direct child outside any comment, so there is nothing to note. The same report
  // object served the two runs before, so this also requires that their notes are not carried
  // over.
  EXPECT_TRUE(report.notes.empty());
}

// On the executable: the exit status says whether the file changed, and an
// unchanged file is not written at all.
TEST(DetailedExitCodeTest, ZeroLeavesTheFileTwoChangedOneFailed) {
  // The path /c/b, which the document lacks, shows the three answers to a missing target: 1 for a
  // plain edit, 2 with --create, and 0 with --delete.
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  const std::string original = "<c>\n  <a>1</a>\n</c>\n";
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    int exitCode;
    // Kept apart from the exit status because a dry run separates the two: -n with a new text
    // exits 2 for a change that would be made, yet must leave the file alone.
    bool written;
  } cases[] = {
      {"same_text", {"-x", "/c/a", "-t", "1"}, 0, false},
      {"new_text", {"-x", "/c/a", "-t", "2"}, 2, true},
      {"dry_run_would_change", {"-n", "-x", "/c/a", "-t", "2"}, 2, false},
      {"dry_run_same", {"-n", "-x", "/c/a", "-t", "1"}, 0, false},
      {"failure", {"-x", "/c/b", "-t", "2"}, 1, false},
      {"create_present", {"--create", "-x", "/c/a", "-t", "1"}, 0, false},
      {"create_missing", {"--create", "-x", "/c/b", "-t", "1"}, 2, true},
      {"nothing_to_delete", {"--delete", "/c/b"}, 0, false},
  };
  for (const auto& c : cases) {
    writeBytes(file, original);
    fs::last_write_time(file,
                        fs::last_write_time(file) - std::chrono::hours(1));
    // Read back from the file rather than computed, since a file system may store the time more
    // coarsely than it was given.
    const auto oldTime = fs::last_write_time(file);
    std::vector<std::string> arguments = {"--detailed-exitcode", "-i",
                                          file.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolResult result = runTool(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.label << ": " << result.err;
    // A changed time stands for a write. The hour set back above makes even an immediate write
    // visible.
    EXPECT_EQ(fs::last_write_time(file) != oldTime, c.written) << c.label;
    if (!c.written) EXPECT_EQ(readBytes(file), original) << c.label;
  }
  // Without the flag a run that changes nothing still rewrites and says 0.
  writeBytes(file, original);
  EXPECT_EQ(runTool({"-i", file.string(), "-x", "/c/a", "-t", "1"}).exitCode,
            0);
  // Twice the same create-or-set: 2, then 0 with the file untouched.
  const std::vector<std::string> setting = {
      "--create", "--detailed-exitcode",   "-i", file.string(),
      "-x",       "/c/add[@key=K]/@value", "-t", "v"};
  EXPECT_EQ(runTool(setting).exitCode, 2);
  // The bytes after the first run are the reference for the second, so this part checks only that
  // the result stays put, not how the new add is laid out.
  const std::string once = readBytes(file);
  EXPECT_EQ(runTool(setting).exitCode, 0);
  EXPECT_EQ(readBytes(file), once);
}

#ifndef _WIN32
// --diff prints what GNU diff prints for the same two versions.
TEST(DiffTest, MatchesGnuDiff) {
  // The first argument in the list is the program's own name, as argv[0]. The output format
  // compared below is GNU's, so without a working diff at this path the test is skipped, not
  // failed.
  if (runProgram("/usr/bin/diff", {"diff", "--version"}).exitCode != 0) {
    GTEST_SKIP() << "GNU diff is not installed";
  }
  std::string lines;
  for (int k = 1; k <= 20; ++k) {
    lines += "  <v" + std::to_string(k) + ">" + std::to_string(k) + "</v" +
             std::to_string(k) + ">\n";
  }
  const std::string body = "<r>\n" + lines + "</r>";
  const struct {
    const char* label;
    std::string document;
    std::vector<std::string> arguments;
  } cases[] = {
      {"start", body + "\n", {"-x", "/r/v1", "-t", "x"}},
      {"middle", body + "\n", {"-x", "/r/v10", "-t", "x\ny"}},
      {"end", body + "\n", {"-x", "/r/v20", "-t", "x"}},
      {"no_final_newline", body, {"-x", "/r/v20", "-t", "x"}},
      {"two_hunks", body + "\n", {"-s", "/r/v2", "x", "-s", "/r/v18", "y"}},
      {"close_edits_one_hunk",
       body + "\n",
       {"-s", "/r/v5", "x", "-s", "/r/v11", "y"}},
      {"created", body + "\n", {"--create", "-x", "/r/w", "-t", "x"}},
      {"deleted", body + "\n", {"--delete", "/r/v7"}},
      {"deleted_last", body, {"--strict", "--delete", "/r/v20"}},
      // Lines that repeat: the change goes where diff puts it.
      {"repeated_lines_aligned",
       "<r><b>x\n</b>\n<b></b>\n</r>",
       {"--strict", "--all", "-x", "/r/b", "-t", "\n"}},
      {"repeated_closing_tags",
       "<r>\n<a>\n<b>1</b>\n</a>\n<a>\n<b>2</b>\n</a>\n</r>\n",
       {"--strict", "--all", "-x", "/r/a", "-t", "\n<b>1</b>\n<c/>\n"}},
  };
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  // The tool edits its file in place, so the old version has to be kept here for GNU diff to
  // compare with afterwards.
  const fs::path before = dir / "before.xml";
  for (const auto& c : cases) {
    writeBytes(file, c.document);
    writeBytes(before, c.document);
    std::vector<std::string> arguments = {"--diff", "-i", file.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolResult result = runTool(arguments);
    ASSERT_EQ(result.exitCode, 0) << c.label << ": " << result.err;
    // Runs after the tool, when the file already holds the new version. The same label on both
    // sides replaces the names and times diff would print in its header. Paths are passed as shell
    // parameters, so blanks in them do no harm. Diff exits 1 when the versions differ and above 1
    // on trouble, and the final test turns the first into success.
    const ToolResult gnu = runProgram(
        "/bin/sh", {"sh", "-c",
                    "diff -u --label \"$1\" --label \"$1\" \"$2\" \"$3\" > "
                    "\"$4\"; test $? -le 1",
                    "sh", file.string(), before.string(), file.string(),
                    (dir / "gnu.txt").string()});
    ASSERT_EQ(gnu.exitCode, 0) << c.label;
    EXPECT_EQ(result.out, readBytes(dir / "gnu.txt")) << c.label;
  }
  // -n shows what would change and writes nothing; no change prints nothing.
  writeBytes(file, body);
  const ToolResult dry =
      runTool({"--diff", "-n", "-i", file.string(), "-x", "/r/v3", "-t", "z"});
  // Only the added line is searched for, as the full format is compared above. The file check
  // after it shows that -n kept the change from being written.
  EXPECT_NE(dry.out.find("+  <v3>z</v3>\n"), std::string::npos);
  EXPECT_EQ(readBytes(file), body);
  // v3 already holds 3, so old and new text are equal and the output must be empty, without even
  // the header lines.
  EXPECT_EQ(
      runTool({"--diff", "-i", file.string(), "-x", "/r/v3", "-t", "3"}).out,
      "");
}
#endif

}  // namespace
}  // namespace tagsplice

namespace tagsplice {
namespace {

// Edits that do not see each other are kept as splices over the loaded text;
// the result must be what making them one after the other gives (as -v
// does, walking each over the text the ones before left).
TEST(SeveralEditsAsSpansTest, SameResultAsOneAfterTheOther) {
  // In most rows a later edit depends on an earlier one, so looking only at the loaded text would
  // go wrong. In strict_text_condition_sees_the_change, p[n=a][2] exists only once the first edit
  // has made the second n an a. In created_then_content the third edit sets an attribute on an
  // element that only the first edit made.
  const struct {
    const char* label;
    bool strict;
    std::string document;
    std::vector<EditRequest> edits;
    // Last and with a default, so that rows which create nothing can leave it out. The third value
    // inside an edit is a different flag, the one for deleting.
    bool create = false;
  } cases[] = {
      {"independent_values",
       false,
       "<c>\n<add k=\"A\" v=\"1\"/>\n<add k=\"B\" v=\"2\"/>\n</c>",
       {{"/c/add[@k=A]/@v", "x"}, {"/c/add[@k=B]/@v", "y"}}},
      {"later_tests_the_changed_attribute",
       false,
       "<c>\n<add k=\"A\" v=\"1\"/>\n<add k=\"B\" v=\"2\"/>\n</c>",
       {{"/c/add[@k=A]/@k", "B"}, {"/c/add[@k=B]/@v", "z"}}},
      {"later_covers_earlier",
       false,
       "<r>\n<a>\n<b>1</b>\n</a>\n</r>",
       {{"/r/a/b", "2"}, {"/r/a", "3"}}},
      {"later_inside_earlier",
       false,
       "<r>\n<a>\n<b>1</b>\n</a>\n</r>",
       {{"/r/a", "\n<b>x</b>\n"}, {"/r/a/b", "y"}}},
      {"same_target_twice",
       false,
       "<r>\n<a>1</a>\n</r>",
       {{"/r/a", "2"}, {"/r/a", "3"}}},
      {"earlier_adds_markup_found_first",
       false,
       "<r>\n<a>1</a>\n<b>2</b>\n</r>",
       {{"/r/a", "<b>new</b>"}, {"/r/b", "y"}}},
      {"earlier_removes_markup",
       false,
       "<r>\n<a><b>1</b></a>\n<b>2</b>\n</r>",
       {{"/r/a", "x"}, {"/r/b", "y"}}},
      {"strict_text_condition_sees_the_change",
       true,
       "<c><p><n>a</n><v>1</v></p><p><n>b</n><v>2</v></p></c>",
       {{"/c/p[2]/n", "a"}, {"/c/p[n=a][2]/v", "3"}}},
      {"strict_values_apart",
       true,
       "<c><p><n>a</n><v>1</v></p><p><n>b</n><v>2</v></p></c>",
       {{"/c/p[1]/v", "x"}, {"/c/p[2]/v", "y"}, {"/c/p[2]/@k", "z", true}}},
      // An attribute deleted, then tested: the earlier delete must be seen.
      {"attribute_deleted_then_tested",
       true,
       "<r x=''></r>",
       {{"/r/@x", "", true}, {"/r[@x='']", "", true}}},
      {"attribute_deleted_then_element_by_it",
       true,
       "<r><a k=\"x\"/><a/></r>",
       {{"/r/a/@k", "", true}, {"/r/a[@k]", "", true}}},
      {"empty_element_attribute_then_tested",
       true,
       "<r><a k='x'/></r>",
       {{"/r/a/@k", "z"}, {"/r/a[@k=z]", "Q"}}},
      {"empty_element_attribute_then_old_value",
       true,
       "<r><a k='x'/></r>",
       {{"/r/a/@k", "z"}, {"/r/a[@k=x]", "Q"}}},
      // Two changes at one empty place: both kept, in order.
      {"content_then_created_child",
       true,
       "<r><b></b></r>",
       {{"/r/b", "X"}, {"/r/b/c", "v"}},
       true},
      {"created_then_content",
       true,
       "<r>\n  <b/>\n</r>\n",
       {{"/r/c", "1"}, {"/r/b", "2"}, {"/r/c/@k", "3"}},
       true},
  };
  for (const auto& c : cases) {
    // Index 0 holds the run without verbose and index 1 the run with it, so both can be compared
    // once the inner loop is done.
    std::string results[2];
    Outcome outcomes[2];
    for (int verbose = 0; verbose < 2; ++verbose) {
      Options options;
      options.strict = c.strict;
      options.create = c.create;
      options.verbose = verbose == 1;
      // All edits go into the list and the single xpath stays empty, so no edit gets special
      // treatment for being first.
      options.moreEdits = c.edits;
      std::string value;
      RunReport report;
      outcomes[verbose] =
          editDocument(c.document, options, results[verbose], value, report);
    }
    EXPECT_EQ(outcomes[0].reason, outcomes[1].reason) << c.label;
    // Compared on failure as well: a row whose later edit finds nothing, such as one testing an
    // attribute's old value, must leave the same result text on both routes.
    EXPECT_EQ(results[0], results[1]) << c.label;
    // One run per edit, each on what the one before left.
    std::string sequential = c.document;
    Outcome last;
    // Each edit gets fresh options and sees only the text before it, so the tool has no chance to
    // combine edits. That makes this loop the reference for the two runs above.
    for (const EditRequest& edit : c.edits) {
      Options options;
      options.strict = c.strict;
      options.create = c.create;
      options.moreEdits = {edit};
      std::string next, value;
      RunReport report;
      last = editDocument(sequential, options, next, value, report);
      // Stops at the first failure, as the edits after it have no text to work on. The reference
      // text moves on only after a success, and last keeps the failed outcome for the check below.
      if (!last.ok()) break;
      sequential = next;
    }
    // Only success or failure is compared with the separate runs; the reason itself is compared
    // between the two combined runs above.
    EXPECT_EQ(outcomes[0].ok(), last.ok()) << c.label;
    if (last.ok()) EXPECT_EQ(results[0], sequential) << c.label;
  }
}

}  // namespace
}  // namespace tagsplice

namespace tagsplice {
namespace {

// The strict walk on the executable: a UTF-16 document with CR LF line
// ends, edited, created into, read and diffed like an 8-bit one.
TEST(StrictEncodingsTest, Utf16WithCrLfWorksAsAnyDocument) {
  // Writes the byte order mark FF FE and then each character as its low byte followed by a zero
  // byte. This is right only for ASCII, which the documents in this test keep to.
  auto utf16le = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
      out += c;
      out += '\0';
    }
    return out;
  };
  ScratchDir dir;
  const fs::path file = dir / "f.xml";
  // The a inside the comment comes first, so an edit that did not skip comments would change "no"
  // instead of "old".
  const std::string before =
      "<r>\r\n  <!-- <a>no</a> -->\r\n  <a k='1'>old</a>\r\n</r>\r\n";
  writeBytes(file, utf16le(before));
  ToolResult result =
      runTool({"--strict", "-i", file.string(), "-x", "/r/a", "-t", "new"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string edited =
      "<r>\r\n  <!-- <a>no</a> -->\r\n  <a k='1'>new</a>\r\n</r>\r\n";
  // The whole file is compared as bytes, so the byte order mark, the two-byte characters and the
  // CR LF line ends must all survive the edit.
  EXPECT_EQ(readBytes(file), utf16le(edited));
  result = runTool({"--strict", "--get", "-i", file.string(), "-x", "/r/a/@k"});
  // The value is printed in 8-bit form, a single byte with no byte order mark, although the file
  // is UTF-16.
  EXPECT_EQ(result.out, "1");
  result = runTool({"--create", "-i", file.string(), "-x", "/r/b", "-t", "2"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The new element takes the two blanks of its sibling and a CR LF line end, both in two-byte
  // form. The edit made before is still there, as the file is not written anew between the runs.
  EXPECT_EQ(readBytes(file),
            utf16le("<r>\r\n  <!-- <a>no</a> -->\r\n  <a k='1'>new</a>\r\n"
                    "  <b>2</b>\r\n</r>\r\n"));
}

}  // namespace
}  // namespace tagsplice
