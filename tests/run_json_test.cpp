// The JSON --json prints of a run, rendered from reports made by hand.
#include "run_json.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "match_report.h"

namespace tagsplice {
namespace {

// The offset stays 0 because the JSON expected here shows lines and columns only.
Position pos(size_t line, size_t column) {
  Position position;
  position.offset = 0;
  position.line = line;
  position.column = column;
  return position;
}

// Fills only what the edits here have in common. The flags for an attribute, an old value and a
// new value keep their defaults, and each builder sets the ones it needs.
EditDone done(EditDone::Kind kind, std::string xpath, Position from,
              Position to) {
  EditDone edit;
  edit.kind = kind;
  edit.xpath = std::move(xpath);
  edit.from = from;
  edit.to = to;
  return edit;
}

RunReport replaced() {
  RunReport report;
  report.xpaths = {"/a/b"};
  EditDone edit = done(EditDone::Kind::kReplace, "/a/b", pos(2, 5), pos(3, 1));
  // These flags decide whether the "old" and "new" keys appear, so an empty value can be told from
  // one that does not exist.
  edit.hasOld = edit.hasNew = true;
  edit.oldValue = "x & \"y\"\nz";
  edit.newValue = "caf\xc3\xa9\t\x01";
  report.edits.push_back(edit);
  report.changed = report.wroteFile = true;
  return report;
}

RunReport dryRunWithDiff() {
  RunReport report;
  report.xpaths = {"/a/@v"};
  EditDone edit = done(EditDone::Kind::kReplace, "/a/@v", pos(1, 4), pos(1, 6));
  edit.attribute = edit.hasOld = edit.hasNew = true;
  edit.oldValue = "1";
  edit.newValue = "2";
  report.edits.push_back(edit);
  // wroteFile is left alone, so the JSON must say "changed" true and "written" false: the edit had
  // an effect, but nothing reached the disk.
  report.changed = report.dryRun = report.diffAsked = true;
  report.diff = "--- f\n+++ f\n@@ -1 +1 @@\n-<a v=\"1\"/>\n+<a v=\"2\"/>\n";
  return report;
}

RunReport madeAndNothing() {
  RunReport report;
  report.xpaths = {"/a/c", "/a/d"};
  EditDone made = done(EditDone::Kind::kCreate, "/a/c", pos(4, 9), pos(5, 9));
  made.hasNew = true;
  made.newValue = "<";
  report.edits.push_back(made);
  // Default positions stand for no place at all and must come out as null for line, column and
  // end_line. This edit also gets a "why" key.
  report.edits.push_back(
      done(EditDone::Kind::kNothingToDelete, "/a/d", Position(), Position()));
  report.changed = report.wroteFile = true;
  return report;
}

RunReport counted() {
  RunReport report;
  report.xpaths = {"//b"};
  // The "count" key appears because of this flag; the other reports leave it unset and have no
  // such key.
  report.counted = true;
  report.count = 3;
  return report;
}

// An outcome tied to one edit of two. The error must carry the number and path of that edit, while
// the list of edits stays empty.
RunReport ambiguousSecondEdit() {
  RunReport report;
  report.xpaths = {"/a/b", "/a/c"};
  report.outcome = Outcome::failure(Reason::kAmbiguous, CountFacts{2});
  // The index counts from 0 and the JSON from 1, so 1 is shown as edit 2, with the path /a/c taken
  // from the same index of xpaths.
  report.outcome.edit = 1;
  report.outcome.at = pos(3, 2);
  report.outcome.from = pos(4, 2);
  return report;
}

// The failure belongs to the file and not to an edit, so "edit" and "path" must be null even
// though the report has a path.
RunReport fileFailed() {
  RunReport report;
  report.xpaths = {"/a"};
  report.outcome = Outcome::fileFailed(FileStep::kOpenForWriting, 0);
  return report;
}

struct JsonCase {
  const char* name;
  // A function rather than a ready report, so each report is built when its case runs.
  RunReport (*report)();
  const char* file;
  const char* json;
};

// The comparison is of whole text, so the order of keys, the spaces and the final line feed are
// part of what is expected. "diff" and "count" are left out entirely when they do not apply, while
// "error" is null on success.
const JsonCase kCases[] = {
    {"replace", replaced, "c.xml",
     "{\"file\": \"c.xml\", \"ok\": true, \"changed\": true, \"written\": "
     "true, \"dry_run\": false, \"edits\": [{\"path\": \"/a/b\", \"action\": "
     "\"replace\", \"attribute\": false, \"line\": 2, \"column\": 5, "
     "\"end_line\": 3, \"old\": \"x & \\\"y\\\"\\nz\", \"new\": "
     "\"caf\\u00e9\\t\\u0001\"}], \"notes\": [], \"error\": null}\n"},
    {"dry run with diff", dryRunWithDiff, "f",
     "{\"file\": \"f\", \"ok\": true, \"changed\": true, \"written\": false, "
     "\"dry_run\": true, \"edits\": [{\"path\": \"/a/@v\", \"action\": "
     "\"replace\", \"attribute\": true, \"line\": 1, \"column\": 4, "
     "\"end_line\": 1, \"old\": \"1\", \"new\": \"2\"}], \"notes\": [], "
     "\"diff\": \"--- f\\n+++ f\\n@@ -1 +1 @@\\n-<a v=\\\"1\\\"/>\\n+<a "
     "v=\\\"2\\\"/>\\n\", \"error\": null}\n"},
    {"create and nothing", madeAndNothing, "m.xml",
     "{\"file\": \"m.xml\", \"ok\": true, \"changed\": true, \"written\": "
     "true, \"dry_run\": false, \"edits\": [{\"path\": \"/a/c\", \"action\": "
     "\"create\", \"attribute\": false, \"line\": 4, \"column\": null, "
     "\"end_line\": 5, \"new\": \"<\"}, {\"path\": \"/a/d\", \"action\": "
     "\"nothing\", \"why\": \"nothing_to_delete\", \"attribute\": false, "
     "\"line\": null, \"column\": null, \"end_line\": null}], \"notes\": [], "
     "\"error\": null}\n"},
    {"count", counted, "n.xml",
     "{\"file\": \"n.xml\", \"ok\": true, \"changed\": false, \"written\": "
     "false, \"dry_run\": false, \"edits\": [], \"notes\": [], \"count\": 3, "
     "\"error\": null}\n"},
    {"failure of the second edit", ambiguousSecondEdit, "x.xml",
     "{\"file\": \"x.xml\", \"ok\": false, \"changed\": false, \"written\": "
     "false, \"dry_run\": false, \"edits\": [], \"notes\": [], \"error\": "
     "{\"kind\": \"ambiguous\", \"text\": @TEXT@, \"line\": 3, \"column\": 2, "
     "\"edit\": 2, \"path\": "
     "\"/a/c\"}}\n"},
    {"file failure", fileFailed, "ro.xml",
     "{\"file\": \"ro.xml\", \"ok\": false, \"changed\": false, \"written\": "
     "false, \"dry_run\": false, \"edits\": [], \"notes\": [], \"error\": "
     "{\"kind\": \"file_failed\", \"step\": \"open_for_writing\", \"text\": "
     "@TEXT@, \"line\": null, \"column\": null, "
     "\"edit\": null, \"path\": null}}\n"},
};

// A failure's text is what -v says (@TEXT@ in the table), as a JSON string.
TEST(RunJsonTest, RendersEachReport) {
  for (const JsonCase& c : kCases) {
    const RunReport report = c.report();
    std::string expected = c.json;
    // Rows for successful runs have no placeholder and are compared as they stand.
    const size_t text = expected.find("@TEXT@");
    if (text != std::string::npos) {
      std::string said;
      // The table has no quotes around the placeholder because the string appended here brings its
      // own, along with the escapes.
      appendJsonString(failureText(report), said);
      // 6 is the length of the placeholder itself.
      expected.replace(text, 6, said);
    }
    EXPECT_EQ(runJson(report, c.file), expected) << c.name;
  }
}

// Ties the two outputs together: the first line of the verbose text must be the program, the file
// and then the same failure text the JSON carries.
TEST(RunJsonTest, FailureTextIsTheVerboseLine) {
  const RunReport report = ambiguousSecondEdit();
  const std::string verbose = describe(report, "tagsplice", "x.xml");
  EXPECT_EQ(verbose.substr(0, verbose.find('\n')),
            "tagsplice: x.xml: " + failureText(report));
  // The index 1 set in the report reads as "edit 2" here too.
  EXPECT_EQ(failureText(report).rfind("edit 2 (/a/c): ", 0), 0u);
}

TEST(RunJsonTest, GivesBackTheDocumentOfStandardInput) {
  const std::string document = "<a>\r\n\xff</a>";
  const std::string json = runJson(counted(), "-", &document);
  EXPECT_NE(json.find(", \"document\": \"<a>\\r\\n\\u00ff</a>\", "),
            std::string::npos)
      << json;
}

// Walks both enums by number, which needs values without gaps. A name of "unknown" means a value
// has no name yet.
TEST(RunJsonTest, EveryReasonAndFileStepHasItsOwnName) {
  std::set<std::string> names;
  for (int r = 0; r <= static_cast<int>(Reason::kLast); ++r) {
    const std::string name = reasonName(static_cast<Reason>(r));
    EXPECT_NE(name, "unknown") << r;
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"),
              std::string::npos)
        << name;
    // insert reports false in second when the name is already there, so two reasons sharing a name
    // fail here.
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  std::set<std::string> steps;
  // The upper bound is a named step, so a step placed after it is not checked until the bound is
  // moved.
  for (int s = 0; s <= static_cast<int>(FileStep::kSetGroupId); ++s) {
    const std::string name = fileStepName(static_cast<FileStep>(s));
    EXPECT_NE(name, "unknown") << s;
    EXPECT_TRUE(steps.insert(name).second) << name;
  }
}

}  // namespace
}  // namespace tagsplice
