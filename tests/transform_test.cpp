// --transform: a configuration transform read into steps and applied byte
// for byte; every verb and locator as a row, and the whole binary's exit
// statuses, warnings and settling.
#include "transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace tagsplice {
namespace {

using testing_support::readBytes;
using testing_support::runTool;
using testing_support::ScratchDir;
using testing_support::ToolResult;
using testing_support::writeBytes;

// The two <add> elements differ in both key and value, so a locator on either attribute can pick
// out one of them. Comparisons are byte for byte, so the indentation and the space before "/>"
// also show whether untouched markup was left as it was.
const std::string kDoc =
    "<configuration>\n"
    "  <appSettings>\n"
    "    <add key=\"a\" value=\"1\" />\n"
    "    <add key=\"b\" value=\"2\" />\n"
    "  </appSettings>\n"
    "</configuration>\n";

// A transform of `body` inside <configuration> and <appSettings>.
std::string inApp(const std::string& body) {
  return "<configuration xmlns:xdt="
         "\"http://schemas.microsoft.com/XML-Document-Transform\">\n"
         "  <appSettings>\n" +
         body +
         "  </appSettings>\n"
         "</configuration>\n";
}

// kDoc with the lines of the two <add> replaced by `adds`.
std::string withAdds(const std::string& adds) {
  // With empty adds, the opening and closing appSettings tags stay on separate lines, which is
  // what RemoveAll is expected to leave.
  return "<configuration>\n  <appSettings>\n" + adds +
         "  </appSettings>\n</configuration>\n";
}

// The two lines exactly as they stand in kDoc, for rows in which one of them must survive
// unchanged.
const std::string kA = "    <add key=\"a\" value=\"1\" />\n";
const std::string kB = "    <add key=\"b\" value=\"2\" />\n";

// One transform applied to one document. When ok is false, reading or applying must fail, and
// neither expected nor warnings is looked at. A step that finds nothing to do may still be a
// success with a warning, so ok and warnings are separate.
struct Row {
  const char* label;
  std::string document;
  std::string transform;
  std::string expected;  // the result; ignored when the run fails
  bool ok;
  size_t warnings;
};

// Shared by the table test and the settling test, so a new row is run by both unless its verb is
// on the latter's skip list. Some rows pin down fine points: SetAttributes(extra) copies only
// extra, so value stays "1" although the transform says "7". In replace_reindents_children the
// replaced element sits at 2 spaces in the transform and at 4 in the document, so its child moves
// from 4 to 6.
std::vector<Row> rows() {
  // The inner elements are in a default namespace, which an unprefixed name in XPath 1.0 does not
  // match. The row using this document therefore writes _defaultNamespace: in its condition. Its
  // locator sits on the parent element and narrows the path of the SetAttributes step below it.
  const std::string assemblies =
      "<configuration>\n  <runtime>\n"
      "    <assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\">\n"
      "      <dependentAssembly>\n"
      "        <assemblyIdentity name=\"X\" />\n"
      "        <bindingRedirect oldVersion=\"0-1\" newVersion=\"1\" />\n"
      "      </dependentAssembly>\n"
      "    </assemblyBinding>\n  </runtime>\n</configuration>\n";
  // Without a locator a step addresses all siblings of its name, and the verb decides how many it
  // touches: SetAttributes and RemoveAll change both <add>, Remove takes the first silently, and
  // Replace takes the first with a warning. A Remove that matches nothing only warns, but
  // InsertBefore without a hit and Insert without a parent fail. New text adapts to the document:
  // a value put between single quotes has its apostrophe written as &apos;, and inserted lines
  // take the document's CR LF ends.
  return {
      {"set_attributes_match", kDoc,
       inApp("    <add key=\"a\" value=\"9\" xdt:Transform=\"SetAttributes\" "
             "xdt:Locator=\"Match(key)\" />\n"),
       withAdds("    <add key=\"a\" value=\"9\" />\n" + kB), true, 0},
      {"set_attributes_named_new", kDoc,
       inApp("    <add key=\"a\" extra=\"x\" value=\"7\" "
             "xdt:Transform=\"SetAttributes(extra)\" "
             "xdt:Locator=\"Match(key)\" />\n"),
       withAdds("    <add key=\"a\" value=\"1\" extra=\"x\" />\n" + kB), true,
       0},
      {"set_attributes_every_match", kDoc,
       inApp("    <add value=\"0\" xdt:Transform=\"SetAttributes(value)\"/>\n"),
       withAdds("    <add key=\"a\" value=\"0\" />\n"
                "    <add key=\"b\" value=\"0\" />\n"),
       true, 0},
      {"set_attributes_keeps_quotes", "<c><a v='1'/></c>",
       "<c xmlns:xdt=\"http://schemas.microsoft.com/XML-Document-Transform\">"
       "<a v=\"it's\" xdt:Transform=\"SetAttributes\"/></c>",
       "<c><a v='it&apos;s'/></c>", true, 0},
      {"set_attributes_named_missing_warns", kDoc,
       inApp("    <add key=\"a\" xdt:Transform=\"SetAttributes(nope)\" "
             "xdt:Locator=\"Match(key)\" />\n"),
       kDoc, true, 1},
      {"remove_attributes_named", kDoc,
       inApp("    <add key=\"b\" xdt:Transform=\"RemoveAttributes(value)\" "
             "xdt:Locator=\"Match(key)\" />\n"),
       withAdds(kA + "    <add key=\"b\" />\n"), true, 0},
      {"remove_attributes_none_named_removes_all", kDoc,
       inApp("    <add key=\"b\" xdt:Transform=\"RemoveAttributes\" "
             "xdt:Locator=\"Match(key)\" />\n"),
       withAdds(kA + "    <add />\n"), true, 0},
      {"replace_first_match", kDoc,
       inApp("    <add key=\"b\" value=\"new\" xdt:Transform=\"Replace\" "
             "xdt:Locator=\"Match(key)\"/>\n"),
       withAdds(kA + "    <add key=\"b\" value=\"new\"/>\n"), true, 0},
      {"replace_several_warns_and_takes_the_first", kDoc,
       inApp("    <add key=\"z\" xdt:Transform=\"Replace\"/>\n"),
       withAdds("    <add key=\"z\"/>\n" + kB), true, 1},
      {"replace_reindents_children",
       "<c>\n    <s n=\"1\">\n        <v>old</v>\n    </s>\n</c>\n",
       "<c xmlns:xdt=\"http://schemas.microsoft.com/XML-Document-Transform\">\n"
       "  <s n=\"1\" xdt:Transform=\"Replace\">\n    <v>new</v>\n  "
       "</s>\n</c>\n",
       "<c>\n    <s n=\"1\">\n      <v>new</v>\n    </s>\n</c>\n", true, 0},
      {"remove_takes_its_line", kDoc,
       inApp("    <add key=\"a\" xdt:Transform=\"Remove\" "
             "xdt:Locator=\"Match(key)\"/>\n"),
       withAdds(kB), true, 0},
      {"remove_first_only", kDoc,
       inApp("    <add xdt:Transform=\"Remove\"/>\n"), withAdds(kB), true, 0},
      {"remove_all", kDoc, inApp("    <add xdt:Transform=\"RemoveAll\"/>\n"),
       withAdds(""), true, 0},
      {"remove_no_match_warns", kDoc,
       inApp("    <add key=\"q\" xdt:Transform=\"Remove\" "
             "xdt:Locator=\"Match(key)\"/>\n"),
       kDoc, true, 1},
      {"insert_last_child", kDoc,
       inApp("    <add key=\"c\" value=\"3\" xdt:Transform=\"Insert\"/>\n"),
       withAdds(kA + kB + "    <add key=\"c\" value=\"3\"/>\n"), true, 0},
      {"insert_if_missing_present", kDoc,
       inApp("    <add key=\"a\" value=\"5\" xdt:Transform=\"InsertIfMissing\" "
             "xdt:Locator=\"Match(key)\"/>\n"),
       kDoc, true, 0},
      {"insert_if_missing_absent", kDoc,
       inApp("    <add key=\"c\" xdt:Transform=\"InsertIfMissing\" "
             "xdt:Locator=\"Match(key)\"/>\n"),
       withAdds(kA + kB + "    <add key=\"c\"/>\n"), true, 0},
      {"insert_before", kDoc,
       inApp("    <add key=\"c\" xdt:Transform=\"InsertBefore("
             "/configuration/appSettings/add[@key='b'])\"/>\n"),
       withAdds(kA + "    <add key=\"c\"/>\n" + kB), true, 0},
      {"insert_after", kDoc,
       inApp("    <add key=\"c\" xdt:Transform=\"InsertAfter("
             "/configuration/appSettings/add[@key='a'])\"/>\n"),
       withAdds(kA + "    <add key=\"c\"/>\n" + kB), true, 0},
      {"insert_before_no_hit_fails", kDoc,
       inApp("    <add key=\"c\" xdt:Transform=\"InsertBefore("
             "/configuration/appSettings/add[@key='q'])\"/>\n"),
       "", false, 0},
      {"insert_before_no_argument_fails", kDoc,
       inApp("    <add key=\"c\" xdt:Transform=\"InsertBefore\"/>\n"), "",
       false, 0},
      {"insert_missing_parent_fails", "<configuration/>",
       inApp("    <add key=\"c\" xdt:Transform=\"Insert\"/>\n"), "", false, 0},
      {"condition_locator", kDoc,
       inApp("    <add xdt:Transform=\"Remove\" "
             "xdt:Locator=\"Condition(@key!='a' and @value='2')\"/>\n"),
       withAdds(kA), true, 0},
      {"condition_beyond_the_grammar_fails", kDoc,
       inApp("    <add xdt:Transform=\"Remove\" "
             "xdt:Locator=\"Condition(count(x)=0)\"/>\n"),
       "", false, 0},
      {"xpath_locator_absolute", kDoc,
       inApp("    <add xdt:Transform=\"Remove\" xdt:Locator="
             "\"XPath(/configuration/appSettings/add[@key='b'])\"/>\n"),
       withAdds(kA), true, 0},
      {"xpath_locator_relative", kDoc,
       inApp("    <add xdt:Transform=\"Remove\" "
             "xdt:Locator=\"XPath(add[@value='1'])\"/>\n"),
       withAdds(kB), true, 0},
      {"match_attribute_missing_fails", kDoc,
       inApp(
           "    <add xdt:Transform=\"Remove\" xdt:Locator=\"Match(key)\"/>\n"),
       "", false, 0},
      {"comment_out", kDoc,
       inApp("    <add key=\"a\" xdt:Transform=\"CommentOut\" "
             "xdt:Locator=\"Match(key)\"/>\n"),
       withAdds("    <!--<add key=\"a\" value=\"1\" />-->\n" + kB), true, 0},
      {"comment_out_document_element_fails", kDoc,
       "<configuration xmlns:xdt="
       "\"http://schemas.microsoft.com/XML-Document-Transform\" "
       "xdt:Transform=\"CommentOut\"/>",
       "", false, 0},
      {"remove_document_element_fails", kDoc,
       "<configuration xmlns:xdt="
       "\"http://schemas.microsoft.com/XML-Document-Transform\" "
       "xdt:Transform=\"Remove\"/>",
       "", false, 0},
      {"unknown_verb_fails", kDoc,
       inApp("    <add xdt:Transform=\"Merge\"/>\n"), "", false, 0},
      {"verbs_are_case_sensitive", kDoc,
       inApp("    <add xdt:Transform=\"remove\"/>\n"), "", false, 0},
      {"without_the_namespace_nothing_happens", kDoc,
       "<configuration xmlns:xdt=\"urn:other\"><appSettings>"
       "<add xdt:Transform=\"RemoveAll\"/></appSettings></configuration>",
       kDoc, true, 0},
      {"default_namespace_condition", assemblies,
       "<configuration xmlns:xdt="
       "\"http://schemas.microsoft.com/XML-Document-Transform\">\n"
       "  <runtime>\n"
       "    <assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\">\n"
       "      <dependentAssembly xdt:Locator=\"Condition("
       "_defaultNamespace:assemblyIdentity/@name='X')\">\n"
       "        <bindingRedirect newVersion=\"2\" "
       "xdt:Transform=\"SetAttributes(newVersion)\" />\n"
       "      </dependentAssembly>\n"
       "    </assemblyBinding>\n  </runtime>\n</configuration>\n",
       "<configuration>\n  <runtime>\n"
       "    <assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\">\n"
       "      <dependentAssembly>\n"
       "        <assemblyIdentity name=\"X\" />\n"
       "        <bindingRedirect oldVersion=\"0-1\" newVersion=\"2\" />\n"
       "      </dependentAssembly>\n"
       "    </assemblyBinding>\n  </runtime>\n</configuration>\n",
       true, 0},
      {"insert_with_crlf_line_ends", "<c>\r\n  <a/>\r\n</c>\r\n",
       "<c xmlns:xdt=\"http://schemas.microsoft.com/XML-Document-Transform\">\n"
       "  <b xdt:Transform=\"Insert\">\n    <d/>\n  </b>\n</c>\n",
       "<c>\r\n  <a/>\r\n  <b>\r\n    <d/>\r\n  </b>\r\n</c>\r\n", true, 0},
      {"each_step_sees_the_one_before", kDoc,
       inApp("    <add key=\"c\" xdt:Transform=\"Insert\"/>\n"
             "    <add key=\"c\" value=\"3\" xdt:Transform=\"SetAttributes\" "
             "xdt:Locator=\"Match(key)\"/>\n"),
       withAdds(kA + kB + "    <add key=\"c\" value=\"3\"/>\n"), true, 0},
  };
}

// Sends each row through readTransform, which turns the transform into steps, and then
// applyTransform, which runs them in order on the document.
TEST(TransformTest, EveryVerbAndLocator) {
  for (const Row& row : rows()) {
    std::vector<TransformStep> steps;
    Outcome outcome = readTransform(row.transform, steps);
    std::string result;
    std::vector<TransformNote> notes;
    size_t failed = 0;
    // A transform that cannot be read is never applied. The same outcome variable carries either
    // failure, so a row need not say at which stage it is to fail.
    if (outcome.ok()) {
      outcome =
          applyTransform(row.document, steps, false, result, notes, failed);
    }
    EXPECT_EQ(outcome.ok(), row.ok) << row.label;
    if (!outcome.ok()) {
      // For a row that should have succeeded, comparing with kOk makes the failure message show
      // the actual reason. For a row meant to fail, any reason is accepted.
      EXPECT_EQ(outcome.reason, row.ok ? Reason::kOk : outcome.reason);
      continue;
    }
    EXPECT_EQ(result, row.expected) << row.label;
    EXPECT_EQ(notes.size(), row.warnings) << row.label;
    // In these rows a note can only be a warning, and it must point at a place in the transform;
    // lines count from 1.
    for (const TransformNote& note : notes) {
      EXPECT_TRUE(note.warning()) << row.label;
      EXPECT_GT(note.at.line, 0u) << row.label;
    }
  }
}

// The settling verbs change nothing when applied to their own result.
TEST(TransformTest, SettlingVerbsChangeNothingTheSecondTime) {
  for (const Row& row : rows()) {
    // Verbs that may act again on their own result are left out, as are rows that fail. Insert
    // would add a second copy, and Remove without a locator would take the next element: after a
    // is gone, b is the first. The quotes in the search text matter: "Insert" with its quotes does
    // not match InsertIfMissing, and "Remove" does not match RemoveAll or RemoveAttributes, so
    // those are still tested.
    if (!row.ok || row.transform.find("\"Insert\"") != std::string::npos ||
        row.transform.find("InsertBefore") != std::string::npos ||
        row.transform.find("InsertAfter") != std::string::npos ||
        row.transform.find("CommentOut") != std::string::npos ||
        row.transform.find("\"Remove\"") != std::string::npos) {
      continue;
    }
    std::vector<TransformStep> steps;
    ASSERT_TRUE(readTransform(row.transform, steps).ok()) << row.label;
    std::string once, twice;
    // Both runs add to the same notes, whose content does not matter here, as a repeated warning
    // is no change.
    std::vector<TransformNote> notes;
    size_t failed = 0;
    ASSERT_TRUE(
        applyTransform(row.document, steps, false, once, notes, failed).ok())
        << row.label;
    // The same steps run again, now on the first result in place of the row's document.
    ASSERT_TRUE(applyTransform(once, steps, false, twice, notes, failed).ok())
        << row.label;
    EXPECT_EQ(twice, once) << row.label;
  }
}

TEST(TransformTest, StepsKnowWhereTheyStand) {
  std::vector<TransformStep> steps;
  ASSERT_TRUE(readTransform(inApp("    <add key=\"a\" value=\"9\" "
                                  "xdt:Transform=\"SetAttributes\" "
                                  "xdt:Locator=\"Match(key, value)\" />\n"),
                            steps)
                  .ok());
  ASSERT_EQ(steps.size(), 1u);
  // The path is built from the enclosing elements, and Match turns each listed attribute into a
  // comparison with the value on the transform's own element, joined by "and".
  EXPECT_EQ(steps[0].xpath,
            "/configuration/appSettings/add[@key='a' and @value='9']");
  // The position is that of the element's opening bracket: two wrapper lines come before it, and
  // four spaces of indentation put it at column 5.
  EXPECT_EQ(steps[0].at.line, 3u);
  EXPECT_EQ(steps[0].at.column, 5u);
  // The fragment is the element as it will be written, with its indentation kept and the xdt:
  // attributes taken out together with the space before them.
  EXPECT_EQ(steps[0].fragment, "    <add key=\"a\" value=\"9\" />");
}

// Arguments given to a verb that takes none, and xdt: attributes other than
// Transform and Locator, are warnings at their element; the steps stand as
// without them.
TEST(TransformTest, IgnoredArgumentsAndUnknownAttributesAreWarnings) {
  std::vector<TransformStep> steps;
  std::vector<TransformNote> notes;
  ASSERT_TRUE(
      readTransform(inApp("    <add key=\"a\" xdt:Transform=\"Replace(key)\" "
                          "xdt:Locator=\"Match(key)\" />\n"
                          "    <add key=\"b\" value=\"3\" "
                          "xdt:Transform=\"SetAttributes(value)\" "
                          "xdt:Locater=\"Match(key)\" />\n"
                          "    <clear xdt:Tranform=\"Remove\" />\n"
                          "    <remove xdt:Transform=\"RemoveAll()\" />\n"),
                    steps, &notes)
          .ok());
  // Four elements give three steps: <clear> has only the misspelt xdt:Tranform, so it asks for
  // nothing.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].verb, TransformVerb::kReplace);
  EXPECT_EQ(steps[0].xpath, "/configuration/appSettings/add[@key='a']");
  // The misspelt xdt:Locater does not count as a locator, so this step addresses every <add>, not
  // just the one with key b. The warning is what tells the user about it.
  EXPECT_EQ(steps[1].xpath, "/configuration/appSettings/add");
  // Notes come in document order. RemoveAll() adds none, since empty parentheses hold no argument
  // to ignore.
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].kind, TransformNote::Kind::kArgumentsIgnored);
  // The name keeps the parentheses, so the message can quote the argument list as it was written.
  EXPECT_EQ(notes[0].name, "(key)");
  EXPECT_EQ(notes[0].at.line, 3u);
  EXPECT_EQ(notes[0].at.column, 5u);
  EXPECT_EQ(notes[1].kind, TransformNote::Kind::kUnknownAttribute);
  EXPECT_EQ(notes[1].name, "xdt:Locater");
  EXPECT_EQ(notes[1].at.line, 4u);
  EXPECT_EQ(notes[2].kind, TransformNote::Kind::kUnknownAttribute);
  EXPECT_EQ(notes[2].name, "xdt:Tranform");
  // An element without a step still gets a path in its note, so the warning can say which element
  // is meant.
  EXPECT_EQ(notes[2].xpath, "/configuration/appSettings/clear");
  EXPECT_EQ(notes[2].at.line, 5u);
  for (const TransformNote& note : notes) EXPECT_TRUE(note.warning());

  // Through the binary: each on standard error with the transform's
  // line:column, and the run goes on.
  ScratchDir dir;
  const auto file = dir / "Web.config";
  const auto transform = dir / "t.config";
  writeBytes(file, kDoc);
  // One element with both mistakes, so two separate warnings are expected at the same position,
  // 3:5.
  writeBytes(transform,
             inApp("    <add key=\"a\" value=\"7\" "
                   "xdt:Transform=\"Replace(x)\" xdt:Locator=\"Match(key)\" "
                   "xdt:Note=\"n\" />\n"));
  ToolResult result =
      runTool({"--transform", transform.string(), "-i", file.string()});
  // Without --detailed-exitcode a run that changed the file still exits with 0, and warnings do
  // not alter that.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(readBytes(file),
            withAdds("    <add key=\"a\" value=\"7\" />\n" + kB));
  // The position refers to the transform, not to the edited file, because that is where the
  // mistake has to be corrected.
  EXPECT_NE(result.err.find("t.config:3:5: warning: Replace "
                            "/configuration/appSettings/add[@key='a']: "
                            "Replace takes no arguments; (x) is ignored"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("t.config:3:5: warning: Replace "
                            "/configuration/appSettings/add[@key='a']: "
                            "xdt:Note is no attribute this tool knows"),
            std::string::npos)
      << result.err;
}

// The whole binary: exit statuses, warnings on standard error, -n, settling.
TEST(TransformTest, TheBinaryAppliesSavesAndSettles) {
  ScratchDir dir;
  const auto file = dir / "Web.config";
  const auto transform = dir / "Web.Release.config";
  writeBytes(file, kDoc);
  // The first step changes the document. The second matches nothing, so it brings a warning
  // without a change.
  writeBytes(
      transform,
      inApp("    <add key=\"a\" value=\"9\" xdt:Transform=\"SetAttributes\" "
            "xdt:Locator=\"Match(key)\" />\n"
            "    <add key=\"q\" xdt:Transform=\"Remove\" "
            "xdt:Locator=\"Match(key)\" />\n"));
  const std::vector<std::string> run = {"--transform", transform.string(), "-i",
                                        file.string(), "--detailed-exitcode"};
  // The dry run must come first, while there is still something to change.
  std::vector<std::string> dry = run;
  dry.push_back("-n");
  ToolResult result = runTool(dry);
  // With --detailed-exitcode, 2 means that there are changes. The dry run reports them in the same
  // way but leaves the file as it was.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(readBytes(file), kDoc);
  result = runTool(run);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(readBytes(file),
            withAdds("    <add key=\"a\" value=\"9\" />\n" + kB));
  EXPECT_NE(result.err.find("Web.Release.config:4:5: warning: "),
            std::string::npos)
      << result.err;
  // The value is already 9, so nothing changes and the status drops to 0, even though the Remove
  // step still has no match.
  result = runTool(run);
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(TransformTest, TheBinaryFailsWithNothingWritten) {
  ScratchDir dir;
  const auto file = dir / "Web.config";
  const auto transform = dir / "t.config";
  writeBytes(file, kDoc);
  // A step that would work comes before one with an unknown verb. The file must stay untouched,
  // which shows that the good step is not saved on its own.
  writeBytes(
      transform,
      inApp("    <add key=\"a\" value=\"9\" xdt:Transform=\"SetAttributes\" "
            "xdt:Locator=\"Match(key)\" />\n"
            "    <add xdt:Transform=\"Merge\" />\n"));
  ToolResult result =
      runTool({"--transform", transform.string(), "-i", file.string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(readBytes(file), kDoc);
  EXPECT_NE(result.err.find("t.config:4:5: error: "), std::string::npos)
      << result.err;
  // A transform file that is not there is named as the one that fails.
  result = runTool(
      {"--transform", (dir / "missing.config").string(), "-i", file.string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("missing.config: "), std::string::npos)
      << result.err;
  EXPECT_EQ(readBytes(file), kDoc);
  // Beside another edit it is refused.
  result = runTool({"--transform", transform.string(), "-i", file.string(),
                    "-s", "/configuration", "x"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(readBytes(file), kDoc);
}

}  // namespace
}  // namespace tagsplice
