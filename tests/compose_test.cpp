// Several edits of one run: kept as splices over the loaded text while they
// do not see each other, and always what making them one after the other
// gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "edit_run.h"
#include "outcome.h"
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

// Edits that do not see each other are kept as splices over the loaded text;
// the result must be what making them one after the other gives (as -v
// does, walking each over the text the ones before left).
TEST(SeveralEditsAsSpansTest, SameResultAsOneAfterTheOther) {
  const struct {
    const char* label;
    bool strict;
    std::string document;
    std::vector<EditRequest> edits;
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
    std::string results[2];
    Outcome outcomes[2];
    for (int verbose = 0; verbose < 2; ++verbose) {
      Options options;
      options.strict = c.strict;
      options.create = c.create;
      options.verbose = verbose == 1;
      options.moreEdits = c.edits;
      std::string value;
      RunReport report;
      outcomes[verbose] =
          editDocument(c.document, options, results[verbose], value, report);
    }
    EXPECT_EQ(outcomes[0].reason, outcomes[1].reason) << c.label;
    EXPECT_EQ(results[0], results[1]) << c.label;
    // One run per edit, each on what the one before left.
    std::string sequential = c.document;
    Outcome last;
    for (const EditRequest& edit : c.edits) {
      Options options;
      options.strict = c.strict;
      options.create = c.create;
      options.moreEdits = {edit};
      std::string next, value;
      RunReport report;
      last = editDocument(sequential, options, next, value, report);
      if (!last.ok()) break;
      sequential = next;
    }
    EXPECT_EQ(outcomes[0].ok(), last.ok()) << c.label;
    if (last.ok()) EXPECT_EQ(results[0], sequential) << c.label;
  }
}

}  // namespace
}  // namespace tagsplice
