/*
 * Feeds tables of argument lists to the parser and compares the filled options, the kind of
 * request, the refusal text and what is named as missing. The first tests use parseCommandLine and
 * findOption, which say whether something was found; the later ones use parseRequest, which also
 * refuses with a reason. The rows start from fresh Options, so a field left over from one cannot
 * hide a failure in the next. For parseRequest, shown turns the options into one line, which lets
 * a row catch a field set by mistake. The rest checks the help, usage and program name texts.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tagsplice {
namespace {

// The expected options are filled by position: file, replacement text, path. The text comes before
// the path, unlike on the command line. As these are all strings, a change in the order of the
// first members of Options would still compile and compare the wrong fields.
struct ParseCase {
  const char* label;
  std::vector<const char*> argv;
  bool complete;
  Options expected;  // checked only when complete
};

// GoogleTest finds this overload through the namespace of its argument and prints the label for a
// failing row in place of a dump of the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class ParseCommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, FindsEachOptionOnce) {
  const ParseCase& c = GetParam();
  Options options;
  std::string programName;
  const bool complete = parseCommandLine(static_cast<int>(c.argv.size()),
                                         c.argv.data(), options, programName);
  ASSERT_EQ(complete, c.complete);
  // Options of an incomplete command line may be partly filled, and what they hold is no part of
  // this test.
  if (!complete) return;
  EXPECT_EQ(options.inputFile, c.expected.inputFile);
  EXPECT_EQ(options.xpath, c.expected.xpath);
  EXPECT_EQ(options.replacementText, c.expected.replacementText);
}

// An option is looked up over the whole list, without regard to what the others took. In
// "values_are_scanned_too" -x takes "-i" as its path, and the same "-i" still counts as an option
// that takes a.xml. The first entry is the program's name and is passed over, which leaves
// "argv0_is_never_an_option" without an input file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    testing::Values(
        ParseCase{"all_three",
                  {"ts", "-i", "a.xml", "-x", "/a/b", "-t", "new"},
                  true,
                  {"a.xml", "new", "/a/b"}},
        ParseCase{"any_order",
                  {"ts", "-t", "new", "-x", "/a/b", "-i", "a.xml"},
                  true,
                  {"a.xml", "new", "/a/b"}},
        ParseCase{"first_repeat_wins",
                  {"ts", "-i", "a.xml", "-x", "/a", "-t", "new", "-t", "other"},
                  true,
                  {"a.xml", "new", "/a"}},
        ParseCase{"value_may_look_like_an_option",
                  {"ts", "-i", "-x", "/a/b", "-t", "new"},
                  true,
                  {"-x", "new", "/a/b"}},
        ParseCase{"values_are_scanned_too",
                  {"ts", "-x", "-i", "a.xml", "-t", ""},
                  true,
                  {"a.xml", "", "-i"}},
        ParseCase{"empty_text_completes",
                  {"ts", "-i", "a.xml", "-x", "/a", "-t", ""},
                  true,
                  {"a.xml", "", "/a"}},
        ParseCase{"f_is_no_option",
                  {"ts", "-f", "/q", "-i", "a.xml", "-x", "/a", "-t", "n"},
                  true,
                  {"a.xml", "n", "/a"}},
        ParseCase{"stray_arguments_ignored",
                  {"ts", "junk", "-i", "a", "more", "-x", "/a", "-t", "n", "z"},
                  true,
                  {"a", "n", "/a"}},
        ParseCase{"argv0_is_never_an_option",
                  {"-i", "-x", "/a", "-t", "n"},
                  false,
                  {}},
        ParseCase{"no_arguments", {"ts"}, false, {}},
        ParseCase{"text_without_value",
                  {"ts", "-i", "a", "-x", "/a", "-t"},
                  false,
                  {}},
        ParseCase{"case_sensitive",
                  {"ts", "-I", "a", "-x", "/a", "-t", "n"},
                  false,
                  {}},
        ParseCase{"no_prefix_match",
                  {"ts", "-in", "a", "--i", "a", "-x", "/a", "-t", "n"},
                  false,
                  {}},
        ParseCase{"missing_path", {"ts", "-i", "a", "-t", "n"}, false, {}},
        ParseCase{"f_does_not_stand_for_x",
                  {"ts", "-i", "a", "-f", "/a", "-t", "n"},
                  false,
                  {}}),
    [](const testing::TestParamInfo<ParseCase>& info) {
      // The label becomes part of the test's name, so labels must be unique within the suite and
      // made of letters, digits and underscores.
      return std::string(info.param.label);
    });

// With a count of 0 the argument vector may be null, so it must not be read. The name starts as
// "stale" to show that the call really empties it and does not just leave it alone.
TEST(ParseCommandLineTest, EmptyArgumentVectorGivesNoNameAndIncomplete) {
  Options options;
  std::string programName = "stale";
  EXPECT_FALSE(parseCommandLine(0, nullptr, options, programName));
  EXPECT_EQ(programName, "");
}

TEST(FindOptionTest, LeavesValueAloneWhenNotFound) {
  // The option is the last entry and has no value after it. That counts as not found, and a caller
  // that put a default in value keeps it.
  std::string value = "kept";
  EXPECT_FALSE(findOption({"ts", "-x", "/a", "-i"}, "-i", value));
  EXPECT_EQ(value, "kept");
}

// From index 1 on, the first entry equal to the name that has one after it.
TEST(FindOptionTest, TakesTheEntryAfterTheFirstMatchWithOne) {
  // The entry after the match is taken as it stands, even if it equals the name. For ts, -i, -i, b
  // the match is at index 1 and the value is the "-i" at index 2; b is not reached.
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    const char* name;
    const char* value;  // nullptr: not found
  } cases[] = {
      {"found", {"ts", "-i", "a"}, "-i", "a"},
      {"first_wins", {"ts", "-i", "a", "-i", "b"}, "-i", "a"},
      {"value_may_be_the_name", {"ts", "-i", "-i", "b"}, "-i", "-i"},
      {"argv0_is_skipped", {"-i", "a"}, "-i", nullptr},
      {"last_entry_has_no_value", {"ts", "a", "-i"}, "-i", nullptr},
      {"exact_match_only", {"ts", "--input", "a", "-in", "b"}, "-i", nullptr},
      {"empty_value", {"ts", "-t", ""}, "-t", ""},
      {"no_arguments", {}, "-i", nullptr},
      {"any_name", {"ts", "x", "--wait", "5"}, "--wait", "5"},
  };
  for (const auto& c : cases) {
    std::string value = "kept";
    // A null value in the row means "not found"; the starting text "kept" must then still be
    // there, as the next check shows.
    EXPECT_EQ(findOption(c.arguments, c.name, value), c.value != nullptr)
        << c.label;
    EXPECT_EQ(value, c.value == nullptr ? "kept" : c.value) << c.label;
  }
}

// Rows for incomplete command lines stop after complete. The members left out become false, empty
// or null, and the loop goes on to the next row before it reads them.
struct FlagCase {
  const char* label;
  std::vector<const char*> argv;
  bool complete;
  bool verbose, dryRun, get;
  std::vector<EditRequest> moreEdits;
  const char* text;  // the value of -t, when complete
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.label; }

TEST(ParseCommandLineTest, FlagsAndSeveralEditsCountOutsideOptionValues) {
  // An edit takes the two arguments after -s before any option is looked for. In
  // "edit_value_looks_like_x" the "-x" is therefore the text of the first edit, and no path is
  // found. An -s with too few arguments after it adds no edit: alone it leaves the command line
  // incomplete, beside a whole -x and -t the run stays complete.
  const FlagCase cases[] = {
      {"verbose_and_dry_run",
       {"ts", "-v", "-i", "a", "-x", "/a", "-t", "n", "--dry-run"},
       true, true, true, false, {}, "n"},
      {"long_verbose_short_dry",
       {"ts", "--verbose", "-n", "-i", "a", "-x", "/a", "-t", "n"},
       true, true, true, false, {}, "n"},
      {"text_may_be_a_flag",
       {"ts", "-i", "a", "-x", "/a", "-t", "-v"},
       true, false, false, false, {}, "-v"},
      {"path_may_be_a_flag",
       {"ts", "-i", "a", "-x", "-n", "-t", "x"},
       true, false, false, false, {}, "x"},
      {"get_needs_no_text",
       {"ts", "--get", "-i", "a", "-x", "/a"},
       true, false, false, true, {}, ""},
      {"get_needs_a_path", {"ts", "--get", "-i", "a"}, false},
      {"edits_alone",
       {"ts", "-i", "a", "-s", "/a", "1", "-s", "/b", "-v"},
       true, false, false, false, {{"/a", "1"}, {"/b", "-v"}}, ""},
      {"edit_after_x_and_t",
       {"ts", "-s", "/b", "2", "-i", "a", "-x", "/a", "-t", "1"},
       true, false, false, false, {{"/b", "2"}}, "1"},
      {"edit_arguments_are_never_flags",
       {"ts", "-i", "a", "-s", "-v", "-n"},
       true, false, false, false, {{"-v", "-n"}}, ""},
      {"trailing_edit_with_one_argument",
       {"ts", "-i", "a", "-s", "/a"}, false},
      {"trailing_edit_beside_a_whole_one",
       {"ts", "-i", "a", "-x", "/a", "-t", "1", "-s", "/b"},
       true, false, false, false, {}, "1"},
      {"path_without_text_beside_edits",
       {"ts", "-i", "a", "-x", "/a", "-s", "/b", "2"}, false},
      {"edits_need_a_file", {"ts", "-s", "/b", "2"}, false},
      // An edit's values are its own before any option is looked for.
      {"edit_value_looks_like_x",
       {"ts", "-i", "a", "-s", "/r/a", "-x", "-s", "/r/b", "y"},
       true, false, false, false, {{"/r/a", "-x"}, {"/r/b", "y"}}, ""},
      {"edit_value_looks_like_i",
       {"ts", "-s", "/r/a", "-i", "-i", "a"},
       true, false, false, false, {{"/r/a", "-i"}}, ""},
      {"edit_value_looks_like_a_flag_then_x_t",
       {"ts", "--strict", "-s", "/r/a", "-t", "-i", "a", "-x", "/b", "-t",
        "1"},
       true, false, false, false, {{"/r/a", "-t"}}, "1"},
  };
  for (const FlagCase& c : cases) {
    Options options;
    std::string programName;
    ASSERT_EQ(parseCommandLine(static_cast<int>(c.argv.size()), c.argv.data(),
                               options, programName),
              c.complete)
        << c.label;
    if (!c.complete) continue;
    EXPECT_EQ(options.verbose, c.verbose) << c.label;
    EXPECT_EQ(options.dryRun, c.dryRun) << c.label;
    EXPECT_EQ(options.get, c.get) << c.label;
    EXPECT_EQ(options.replacementText, c.text) << c.label;
    // The sizes must match before the loop indexes both lists by the same counter.
    ASSERT_EQ(options.moreEdits.size(), c.moreEdits.size()) << c.label;
    for (size_t k = 0; k < c.moreEdits.size(); ++k) {
      EXPECT_EQ(options.moreEdits[k].xpath, c.moreEdits[k].xpath) << c.label;
      EXPECT_EQ(options.moreEdits[k].replacementText,
                c.moreEdits[k].replacementText)
          << c.label;
    }
  }
}

TEST(ParseRequestTest, HelpAndVersionOnlyAsTheOneArgument) {
  // Help and version count when they are the one argument after the program's name. With more
  // beside it --help gives the usage, and "--version" after -t is simply the replacement text of a
  // normal run.
  const struct {
    std::vector<const char*> argv;
    Request request;
  } cases[] = {
      {{"ts", "--help"}, Request::kHelp},
      {{"ts", "--version"}, Request::kVersion},
      {{"ts", "--help", "-i", "a"}, Request::kUsage},
      {{"ts", "-i", "a", "-x", "/a", "-t", "--version"}, Request::kRun},
      {{"ts", "-h"}, Request::kHelp},
      {{"ts", "-h", "-i", "a"}, Request::kUsage},
  };
  for (const auto& c : cases) {
    Options options;
    std::string programName, refusal;
    EXPECT_EQ(parseRequest(static_cast<int>(c.argv.size()), c.argv.data(),
                           options, programName, refusal),
              c.request)
        << c.argv[1];
    // The name is filled for all of these outcomes, since help, version and usage print it or may
    // need it.
    EXPECT_EQ(programName, "ts");
  }
  // Searching backwards from position 0 can match at the start alone, so a result of 0 means that
  // the text begins with the tool's name and a space.
  EXPECT_EQ(versionText().rfind("tagsplice ", 0), 0u);
}

// A typo must never run: what is no option of the tool is refused with a
// reason, never taken as a run with one flag less.
TEST(ParseRequestTest, RefusesWhatIsNoOption) {
  // Two sets of rules meet here. Once an added option such as --strict or -n is used, a repeated
  // -i or a leftover argument is refused. With the original options alone the old behaviour stays:
  // "-i f -i g" is accepted, while "--strict -i a -i b" is refused. Misspelled long options are
  // refused in both, with a suggestion where a known option comes close.
  const struct {
    std::vector<const char*> argv;
    const char* refusal;  // nullptr: not refused
  } cases[] = {
      {{"ts", "--dryrun", "-i", "f", "-x", "/a", "-t", "1"},
       "unknown option --dryrun (did you mean --dry-run?)"},
      {{"ts", "--dry-run=yes", "-i", "f", "-x", "/a", "-t", "1"},
       "option --dry-run takes no value"},
      {{"ts", "-i", "f", "-x", "/a", "-t", "1", "--strcit"},
       "unknown option --strcit (did you mean --strict?)"},
      {{"ts", "-i", "f", "-s", "/a", "1", "--set=/b"},
       "--set=/b is missing its TEXT: write --set=PATH=TEXT or --set PATH "
       "TEXT"},
      {{"ts", "--strict=yes", "-i", "f", "-x", "/a", "-t", "1"},
       "option --strict takes no value"},
      {{"ts", "--strict", "--input", "a", "-i", "b", "-x", "/a", "-t", "1"},
       "option -i is given twice"},
      {{"ts", "-N", "--strict", "-i", "f", "-x", "/a", "-t", "1"},
       "unknown option -N"},
      {{"ts", "--strict", "-i", "a", "-i", "b", "-x", "/a", "-t", "1"},
       "option -i is given twice"},
      {{"ts", "-n", "-i", "f", "-x", "/a", "-t", "1", "-t", "2"},
       "option -t is given twice"},
      {{"ts", "--strict", "-i", "f", "-x", "/a", "-t", "1", "extra.xml"},
       "unexpected argument extra.xml (every option's value follows the "
       "option)"},
      {{"ts", "--wait", "abc", "-i", "f", "-x", "/a", "-t", "1"},
       "--wait takes seconds from 0 to 86400, not abc"},
      {{"ts", "--wait", "-1", "-i", "f", "-x", "/a", "-t", "1"},
       "--wait takes seconds from 0 to 86400, not -1"},
      {{"ts", "--get", "-i", "f", "-x", "/a", "--delete", "/b"},
       "--get and --count read the file; they go with no edit (-s, "
       "--delete...)"},
      // Command lines of the original options -i, -x, -t keep their rules:
      // a stray argument, or the first of two, counts as it always has.
      {{"ts", "-i", "f", "-x", "/a", "-t", "1", "extra.xml"}, nullptr},
      {{"ts", "-i", "f", "-i", "g", "-x", "/a", "-t", "1"}, nullptr},
      {{"ts", "-v", "-i", "f", "-x", "/a", "-t", "1", "-q"}, nullptr},
      // Values are values, whatever they look like.
      {{"ts", "--strict", "-i", "f", "-x", "/a", "-t", "--dryrun"}, nullptr},
      {{"ts", "-s", "/a", "--x", "-i", "f"}, nullptr},
      {{"ts", "-i", "f", "--delete", "/a", "--delete", "/b"}, nullptr},
      {{"ts", "-i", "f", "-x", "/a", "-t", "1", "--wait=5"}, nullptr},
  };
  for (const auto& c : cases) {
    Options options;
    std::string programName, refusal;
    const Request request =
        parseRequest(static_cast<int>(c.argv.size()), c.argv.data(), options,
                     programName, refusal);
    // These rows promise no more than that the command line is not refused; whether it is complete
    // is left to other tests.
    if (c.refusal == nullptr) {
      EXPECT_NE(request, Request::kRefused) << refusal;
    } else {
      EXPECT_EQ(request, Request::kRefused) << c.refusal;
      // The whole sentence is compared, so a change of wording in the parser has to be made here
      // as well.
      EXPECT_EQ(refusal, c.refusal);
    }
  }
}

// Long forms and "--name=value" are the short options, and the values of
// options are never rewritten.
TEST(ParseRequestTest, LongFormsAreTheShortOnes) {
  // A long option is split at its first "=", and the rest is the value: "--text=x=1" gives the
  // text x=1. An argument already taken as a value is not split. In the third row "--text=1" is
  // the text of the edit begun by --set, and so it appears unchanged on the short side too.
  const struct {
    std::vector<const char*> argv;
    std::vector<const char*> same;  // the short way
  } cases[] = {
      {{"ts", "--input", "f", "--xpath", "/a", "--text", "1"},
       {"ts", "-i", "f", "-x", "/a", "-t", "1"}},
      {{"ts", "--input=f", "--xpath=/a[@k='=']", "--text=x=1", "--wait=2.5",
        "--strict"},
       {"ts", "-i", "f", "-x", "/a[@k='=']", "-t", "x=1", "--wait", "2.5",
        "--strict"}},
      {{"ts", "--input", "f", "--set", "/a", "--text=1", "--escape",
        "--dry-run"},
       {"ts", "-i", "f", "-s", "/a", "--text=1", "-e", "-n"}},
      {{"ts", "-i", "f", "-x", "/a", "-t", "--input=g"},
       {"ts", "-i", "f", "-x", "/a", "-t", "--input=g"}},
      {{"ts", "--delete=/a", "-i", "f", "--verbose"},
       {"ts", "--delete", "/a", "-i", "f", "-v"}},
  };
  for (const auto& c : cases) {
    Options a, b;
    std::string name, refusal;
    const Request ra = parseRequest(static_cast<int>(c.argv.size()),
                                    c.argv.data(), a, name, refusal);
    const Request rb = parseRequest(static_cast<int>(c.same.size()),
                                    c.same.data(), b, name, refusal);
    EXPECT_EQ(ra, rb) << c.argv[1];
    // Equal requests are not enough, as two command lines that both failed would be equal as well.
    EXPECT_EQ(ra, Request::kRun) << c.argv[1] << ": " << refusal;
    EXPECT_EQ(a.inputFile, b.inputFile) << c.argv[1];
    EXPECT_EQ(a.xpath, b.xpath) << c.argv[1];
    EXPECT_EQ(a.replacementText, b.replacementText) << c.argv[1];
    EXPECT_EQ(a.waitSeconds, b.waitSeconds) << c.argv[1];
    EXPECT_EQ(a.escape, b.escape) << c.argv[1];
    EXPECT_EQ(a.dryRun, b.dryRun) << c.argv[1];
    EXPECT_EQ(a.verbose, b.verbose) << c.argv[1];
    // A difference in number has to stop the test here, before the loop reads the shorter list
    // past its end.
    ASSERT_EQ(a.moreEdits.size(), b.moreEdits.size()) << c.argv[1];
    for (size_t k = 0; k < a.moreEdits.size(); ++k) {
      EXPECT_EQ(a.moreEdits[k].xpath, b.moreEdits[k].xpath) << c.argv[1];
      EXPECT_EQ(a.moreEdits[k].replacementText,
                b.moreEdits[k].replacementText)
          << c.argv[1];
      EXPECT_EQ(a.moreEdits[k].remove, b.moreEdits[k].remove) << c.argv[1];
    }
  }
}

// Every field parseRequest filled, in one line: the flags set, the values of
// -i, -x and -t, each --ns, the wait and each edit.
std::string shown(const Options& o) {
  std::string text;
  // The order of this list is the order of the words in the expected strings, so --json --get is
  // shown as "get strict json" whatever the order on the command line. A new flag needs an entry
  // here, or rows cannot tell whether it was set. --quiet has none and leaves no mark.
  const struct {
    bool set;
    const char* name;
  } flags[] = {{o.verbose, "verbose"},
               {o.dryRun, "dryRun"},
               {o.get, "get"},
               {o.strict, "strict"},
               {o.all, "all"},
               {o.create, "create"},
               {o.escape, "escape"},
               {o.detailedExitCode, "detailed"},
               {o.diff, "diff"},
               {o.count, "count"},
               {o.ignoreMissing, "ignoreMissing"},
               {o.json, "json"}};
  for (const auto& flag : flags) {
    if (flag.set) text += std::string(flag.name) + " ";
  }
  text += "i=" + o.inputFile + " x=" + o.xpath + " t=" + o.replacementText;
  for (const std::string& binding : o.namespaces) text += " ns=" + binding;
  // 10 is taken as the usual wait and not shown, which keeps the other rows short; a change of
  // that default must be made here too. std::to_string writes six decimals, so a wait of 0.25
  // appears as "wait=0.250000".
  if (o.waitSeconds != 10) text += " wait=" + std::to_string(o.waitSeconds);
  // Indexed by the value of the edit's insert member, so the words must stand in the order of its
  // enumerators. The first, for an edit that inserts nothing, is empty.
  const char* const inserts[] = {"", " last", " before", " after"};
  // An edit is written as its path, "=", its text and then its marks, all in brackets: a deletion
  // of /a, which has no text, comes out as "[/a= remove]". The edits stay in the order of the
  // command line, which "edits_in_order" depends on.
  for (const EditRequest& e : o.moreEdits) {
    text += " [" + e.xpath + "=" + e.replacementText;
    if (e.remove) text += " remove";
    text += inserts[static_cast<int>(e.insert)];
    if (e.create) text += " create";
    text += "]";
  }
  return text;
}

// Each option sets its own field and those it implies, through any of its
// spellings, and nothing else.
TEST(ParseRequestTest, EachOptionSetsWhatItSays) {
  // The implied fields are written out in the expected text: --count shows "get strict count"
  // since it turns on the other two. --set and -s alone imply nothing, whereas --make, --delete
  // and the inserting options turn strict on, so one of these among plain edits makes the whole
  // run strict, as in "edits_in_order".
  const struct {
    const char* label;
    std::vector<const char*> argv;
    Request request;
    const char* expected;  // shown(options)
  } cases[] = {
      {"basic",
       {"ts", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "i=f x=/a t=1"},
      {"verbose",
       {"ts", "--verbose", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "verbose i=f x=/a t=1"},
      {"dry_run",
       {"ts", "--dry-run", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "dryRun i=f x=/a t=1"},
      {"strict",
       {"ts", "--strict", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "strict i=f x=/a t=1"},
      {"all_implies_strict",
       {"ts", "--all", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "strict all i=f x=/a t=1"},
      {"create_implies_strict",
       {"ts", "--create", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "strict create i=f x=/a t=1"},
      {"escape",
       {"ts", "--escape", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "escape i=f x=/a t=1"},
      {"detailed",
       {"ts", "--detailed-exitcode", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "detailed i=f x=/a t=1"},
      {"diff",
       {"ts", "--diff", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "diff i=f x=/a t=1"},
      {"get",
       {"ts", "--get", "-i", "f", "-x", "/a"},
       Request::kRun,
       "get i=f x=/a t="},
      {"count_implies_get_and_strict",
       {"ts", "--count", "-i", "f", "-x", "/a"},
       Request::kRun,
       "get strict count i=f x=/a t="},
      {"json_implies_strict",
       {"ts", "--json", "--get", "-i", "f", "-x", "/a"},
       Request::kRun,
       "get strict json i=f x=/a t="},
      {"ignore_missing_implies_strict",
       {"ts", "--ignore-missing", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "strict ignoreMissing i=f x=/a t=1"},
      {"ns_implies_strict",
       {"ts", "--ns", "p=u", "--ns=q=v", "-i", "f", "-x", "/p:a", "-t", "1"},
       Request::kRun,
       "strict i=f x=/p:a t=1 ns=p=u ns=q=v"},
      {"wait",
       {"ts", "--wait", "0.25", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "i=f x=/a t=1 wait=0.250000"},
      {"set_stays_plain",
       {"ts", "--set", "/a", "1", "-i", "f"},
       Request::kRun,
       "i=f x= t= [/a=1]"},
      {"make",
       {"ts", "--make", "/a", "1", "-i", "f"},
       Request::kRun,
       "strict i=f x= t= [/a=1 create]"},
      {"delete",
       {"ts", "--delete", "/a", "-i", "f"},
       Request::kRun,
       "strict i=f x= t= [/a= remove]"},
      {"inserts",
       {"ts", "--add", "/a", "<b/>", "--insert-before", "/c", "<d/>",
        "--insert-after", "/e", "<f/>", "-i", "f"},
       Request::kRun,
       "strict i=f x= t= [/a=<b/> last] [/c=<d/> before] [/e=<f/> after]"},
      {"edits_in_order",
       {"ts", "-i", "f", "-s", "/a", "1", "--delete=/b", "--set=/c=-i"},
       Request::kRun,
       "strict i=f x= t= [/a=1] [/b= remove] [/c=-i]"},
      {"first_of_each_read_left_to_right",
       {"ts", "--set=/a=-i", "-i", "f", "-x", "/b", "-t", "2"},
       Request::kRun,
       "i=f x=/b t=2 [/a=-i]"},
      // Without the additions, the first -i, -x and -t with a value
      // anywhere count, and flags only outside those values.
      {"basic_values_anywhere",
       {"ts", "-x", "-i", "f", "-t", "-v"},
       Request::kRun,
       "i=f x=-i t=-v"},
      {"basic_flag_after_a_second_i",
       {"ts", "-i", "f", "-i", "--verbose", "-x", "/a", "-t", "1"},
       Request::kRun,
       "verbose i=f x=/a t=1"},
      {"basic_long_value_option_skips_its_value",
       {"ts", "-i", "f", "-i", "--input", "-v", "-x", "/a", "-t", "1"},
       Request::kRun,
       "i=f x=/a t=1"},
      {"usage_keeps_what_was_found",
       {"ts", "--strict", "-i", "f"},
       Request::kUsage,
       "strict i=f x= t="},
  };
  // Three rows trace the original form. With "-i f -i --verbose" the file is f and the second -i
  // is not used, so --verbose counts as a flag. With "-i f -i --input -v" the long --input takes
  // -v as its value, so verbose stays off and the file is still f. With "-x -i f -t -v" the path
  // is "-i", the file is f and the text is "-v".
  for (const auto& c : cases) {
    Options options;
    std::string programName, refusal;
    const Request request =
        parseRequest(static_cast<int>(c.argv.size()), c.argv.data(), options,
                     programName, refusal);
    EXPECT_EQ(request, c.request) << c.label << ": " << refusal;
    // Comparing one string checks the fields shown prints at once, including those that should
    // have stayed unset. A usage request is compared in the same way, so what was found before the
    // gap must be kept.
    EXPECT_EQ(shown(options), c.expected) << c.label;
  }
}

// Which options may be given twice, and what goes with what.
TEST(ParseRequestTest, RefusesRepeatsAndMixesByKind) {
  // Flags and options with a single value may stand once, while --ns and the edits add up and may
  // be repeated. The spelling does not matter: -v followed by --verbose is a repeat, reported
  // under the short name. --count and --get go together, although --count already implies --get.
  const struct {
    std::vector<const char*> argv;
    const char* refusal;  // nullptr: not refused
  } cases[] = {
      {{"ts", "--get", "--get", "-i", "f", "-x", "/a"},
       "option --get is given twice"},
      {{"ts", "--count", "--count", "-i", "f", "-x", "/a"},
       "option --count is given twice"},
      {{"ts", "--wait", "1", "--wait=2", "-i", "f", "-x", "/a", "-t", "1"},
       "option --wait is given twice"},
      {{"ts", "-v", "--verbose", "--strict", "-i", "f", "-x", "/a", "-t", "1"},
       "option -v is given twice"},
      {{"ts", "--count", "-i", "f", "-x", "/a", "--make", "/b", "1"},
       "--get and --count read the file; they go with no edit (-s, "
       "--delete...)"},
      {{"ts", "--get", "-i", "f", "-x", "/a", "--add", "/b", "<c/>"},
       "--get and --count read the file; they go with no edit (-s, "
       "--delete...)"},
      {{"ts", "--wait", "1.2.3", "-i", "f", "-x", "/a", "-t", "1"},
       "--wait takes seconds from 0 to 86400, not 1.2.3"},
      {{"ts", "--wait", "86401", "-i", "f", "-x", "/a", "-t", "1"},
       "--wait takes seconds from 0 to 86400, not 86401"},
      {{"ts", "--get=1", "-i", "f", "-x", "/a"}, "option --get takes no value"},
      {{"ts", "--ns", "p=u", "--ns", "q=v", "-i", "f", "-x", "/a", "-t", "1"},
       nullptr},
      {{"ts", "-i", "f", "--make", "/a", "1", "--make", "/b", "2",
        "--insert-after", "/c", "<d/>", "--insert-after", "/e", "<f/>"},
       nullptr},
      {{"ts", "--wait", "86400", "-i", "f", "-x", "/a", "-t", "1"}, nullptr},
      {{"ts", "--count", "--json", "--get", "-i", "f", "-x", "/a"}, nullptr},
      // A missing value is refused before the mix of kinds.
      {{"ts", "--get", "-i", "f", "-x", "/a", "-s", "/b"},
       "option -s is missing its TEXT"},
  };
  // The wait is bounded at both ends with the limits included, so 86400 is accepted and 86401
  // refused. The value is read whole: 1.2.3 is refused and not cut down to 1.2.
  for (const auto& c : cases) {
    Options options;
    std::string programName, refusal;
    const Request request =
        parseRequest(static_cast<int>(c.argv.size()), c.argv.data(), options,
                     programName, refusal);
    if (c.refusal == nullptr) {
      EXPECT_NE(request, Request::kRefused) << c.argv[1] << ": " << refusal;
    } else {
      EXPECT_EQ(request, Request::kRefused) << c.argv[1] << ": " << c.refusal;
      EXPECT_EQ(refusal, c.refusal) << c.argv[1];
    }
  }
}

// --help: the usage text byte for byte, then every option the parser knows
// (each spelling), in 80 columns.
TEST(HelpTextTest, NamesEveryOptionTheParserKnows) {
  // The help starts with the very text of the usage, so the first part is compared over the usage
  // text's own length.
  const std::string help = helpText("ts");
  EXPECT_EQ(help.compare(0, usageText("ts").size(), usageText("ts")), 0);
  for (const std::string& spelling : optionSpellings()) {
    // A spelling must stand as a word of its own: two spaces or a comma and space before it, and a
    // space, comma or line end after it. A plain search would find "-i" inside "--input" and call
    // it listed. The layout of the help is thereby fixed, and a spelling set off by a tab would
    // not be found.
    const bool listed = help.find("  " + spelling + " ") != std::string::npos ||
                        help.find("  " + spelling + ",") != std::string::npos ||
                        help.find(", " + spelling + " ") != std::string::npos ||
                        help.find(", " + spelling + "\n") != std::string::npos;
    EXPECT_TRUE(listed) << spelling;
  }
  // Steps from line to line and measures each without its newline, in bytes. The loop relies on
  // the text ending with a newline: start then lands exactly on the size and the loop ends.
  size_t start = 0;
  while (start < help.size()) {
    const size_t end = help.find('\n', start);
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

// The separators are a set of characters and not one string, so a row can try the rules of either
// platform wherever the test runs.
struct NameCase {
  const char* path;
  const char* separators;
  const char* expected;
};

// The directory goes first, up to the last separator, and then the extension, from the last dot of
// what is left. The order matters for "dir.d/tool", whose dot lies in the directory. One extension
// is removed, so tool.tar.gz keeps ".tar". With "/" as the sole separator a backslash is an
// ordinary character of the name.
TEST(ProgramNameTest, StripsDirectoryAndExtension) {
  const NameCase cases[] = {
      {"tagsplice", "/", "tagsplice"},
      {"/usr/local/bin/tagsplice", "/", "tagsplice"},
      {"./build/tagsplice.exe", "/", "tagsplice"},
      {"dir.d/tool", "/", "tool"},  // a dot in a directory is no extension
      {"tool.tar.gz", "/", "tool.tar"},
      {"", "/", ""},
      {"C:\\tools\\tagsplice.exe", "\\/:", "tagsplice"},
      {"C:tagsplice.exe", "\\/:", "tagsplice"},
      {"D:\\a\\b/tool.EXE", "\\/:", "tool"},
      {"back\\slash.exe", "/", "back\\slash"},
  };
  for (const NameCase& c : cases) {
    // The result is a name without a path even for "C:tagsplice.exe", which has no slash at all,
    // because the colon is among the separators of that row.
    EXPECT_EQ(programNameFromPath(c.path, c.separators), c.expected)
        << "path: " << c.path;
  }
}

TEST(UsageTextTest, MatchesTheDocumentedTextByteForByte) {
  // The program's name is put in at two places, after "USAGE:" and in the example. Spaces and the
  // blank lines at the end count too, since the help text is built to begin with exactly these
  // bytes.
  const std::string expected =
      "USAGE:\n\nts -i input-file -x xpath -t to-string\n\n"
      "-i input-file - input file to modify\n"
      "-x xpath      - xpath to locate the string to replace;\n"
      "                each part of the xpath is an xml tag;\n"
      "                each tag in the xpath must reside inside the previous"
      " tag in\n"
      "                the xpath; all but the final tag may have attributes\n"
      "-t to-string  - replacement text;\n"
      "                the text in the xpath's last tag will be replaced with\n"
      "                this text\n\n"
      "Example: ts -x /backup/destination/directory"
      " c:\\myfolder\\mysubfolder\n\n";
  EXPECT_EQ(usageText("ts"), expected);
}

// A value that is one of the tool's options is refused once the additions
// are used (never in the bare form), unless given attached ("--name=value"
// or "--name=PATH=TEXT"); an option without its values is refused too.
TEST(ParseRequestTest, AValueIsNeverAnOptionAndNeverMissing) {
  // The same arguments can be right or wrong depending on what stands beside them. "-t -n" alone
  // runs with the text "-n"; with --diff added it is refused, because an empty shell variable
  // could have let -t swallow the next option. Writing --text=-n says that the value is meant, and
  // the refusal spells out that form with the values given.
  const struct {
    const char* label;
    std::vector<const char*> argv;
    Request request;
    const char* expected;  // shown(options), or the refusal
  } cases[] = {
      {"bare_text_is_a_flag",
       {"ts", "-i", "f", "-x", "/a", "-t", "-n"},
       Request::kRun,
       "i=f x=/a t=-n"},
      {"extended_text_is_a_flag",
       {"ts", "-i", "f", "-x", "/a", "-t", "-n", "--diff"},
       Request::kRefused,
       "-t took the option -n as its TEXT (a value left empty?); to mean it, "
       "write --text=-n"},
      {"attached_text",
       {"ts", "-i", "f", "-x", "/a", "--text=-n", "--diff"},
       Request::kRun,
       "diff i=f x=/a t=-n"},
      {"attached_set",
       {"ts", "-i", "f", "--set=/a[@k='=']/@v=x=-n"},
       Request::kRun,
       "i=f x= t= [/a[@k='=']/@v=x=-n]"},
      {"attached_make_and_add",
       {"ts", "-i", "f", "--make=/a=--dry-run", "--add=/b=<c d=\"1\"/>"},
       Request::kRun,
       "strict i=f x= t= [/a=--dry-run create] [/b=<c d=\"1\"/> last]"},
      {"attached_path_in_quotes",
       {"ts", "-i", "f", "--insert-after=/a[b=\"]=[\"]=<x/>"},
       Request::kRun,
       "strict i=f x= t= [/a[b=\"]=[\"]=<x/> after]"},
      {"set_path_is_a_flag",
       {"ts", "-i", "f", "-s", "--strict", "1"},
       Request::kRefused,
       "-s took the option --strict as its PATH (a value left empty?); to "
       "mean it, write --set=--strict=1"},
      {"set_text_is_a_flag",
       {"ts", "-i", "f", "-s", "/a", "--dry-run"},
       Request::kRefused,
       "-s took the option --dry-run as its TEXT (a value left empty?); to "
       "mean it, write --set=/a=--dry-run"},
      {"input_is_a_flag",
       {"ts", "--strict", "-i", "-x", "/a", "-t", "1"},
       Request::kRefused,
       "-i took the option -x as its FILE (a value left empty?); to mean it, "
       "write --input=-x"},
      {"trailing_delete",
       {"ts", "-i", "f", "-x", "/a", "-t", "1", "--delete"},
       Request::kRefused,
       "option --delete is missing its PATH"},
      {"trailing_insert",
       {"ts", "-i", "f", "--insert-before"},
       Request::kRefused,
       "option --insert-before is missing its PATH XML"},
      {"bare_trailing_text",
       {"ts", "-i", "f", "-x", "/a", "-t"},
       Request::kUsage,
       "i=f x=/a t="},
      {"bare_one_dash_typo",
       {"ts", "-i", "f", "-x", "/a", "-t", "1", "-dry-run"},
       Request::kRefused,
       "unknown option -dry-run (did you mean --dry-run?)"},
      {"bare_value_that_looks_unknown",
       {"ts", "-i", "f", "-x", "/a", "-t", "-dry-run"},
       Request::kRun,
       "i=f x=/a t=-dry-run"},
      {"bare_plain_leftover",
       {"ts", "-i", "f", "-x", "/a", "-t", "1", "extra", "-"},
       Request::kRun,
       "i=f x=/a t=1"},
      {"all_implies_strict",
       {"ts", "--all", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "strict all i=f x=/a t=1"},
      {"quiet",
       {"ts", "--quiet", "-i", "f", "-x", "/a", "-t", "1"},
       Request::kRun,
       "i=f x=/a t=1"},
  };
  // A missing value is judged by the same two sets of rules: a bare -t at the end gives the usage,
  // while --delete or --insert-before at the end is refused with the name of the value it needs.
  // In the bare form a leftover with a dash, such as -dry-run, is refused, but "extra" and a
  // single "-" are passed over.
  for (const auto& c : cases) {
    Options options;
    std::string programName, refusal;
    const Request request =
        parseRequest(static_cast<int>(c.argv.size()), c.argv.data(), options,
                     programName, refusal);
    EXPECT_EQ(request, c.request) << c.label << ": " << refusal;
    // A refused row is compared by its reason, and the others by the options they filled. What the
    // options hold after a refusal is not checked.
    EXPECT_EQ(request == Request::kRefused ? refusal : shown(options),
              c.expected)
        << c.label;
  }
}

// What an incomplete command line lacks, and which ones say it (all but
// the bare form); -q silences a failed run, never a refusal.
TEST(ParseRequestTest, NamesWhatIsMissing) {
  // One thing is named at a time, the input file first: without any arguments the answer is
  // kInput, though path and text are absent as well. With a file given, the answer depends on the
  // rest: -n alone lacks both path and text, --get lacks just a path, and a lone -x or -t beside
  // an edit has its own reason, as the edit by itself would have been complete.
  const struct {
    const char* label;
    std::vector<const char*> argv;
    Missing missing;
    bool extended;
  } cases[] = {
      {"nothing", {"ts"}, Missing::kInput, false},
      {"no_input", {"ts", "--strict", "-x", "/a", "-t", "1"}, Missing::kInput,
       true},
      {"no_text", {"ts", "-i", "-", "-x", "/a"}, Missing::kText, true},
      {"no_text_bare", {"ts", "-i", "f", "-x", "/a"}, Missing::kText, false},
      {"no_path", {"ts", "-n", "-i", "f", "-t", "1"}, Missing::kPath, true},
      {"no_path_for_get", {"ts", "--get", "-i", "f"}, Missing::kPathForGet,
       true},
      {"neither", {"ts", "-n", "-i", "f"}, Missing::kPathAndText, true},
      {"text_beside_edit",
       {"ts", "-i", "f", "-x", "/a", "-s", "/b", "1"},
       Missing::kTextBesideEdit,
       true},
      {"path_beside_edit",
       {"ts", "-i", "f", "-t", "1", "--delete", "/b"},
       Missing::kPathBesideEdit,
       true},
      {"complete", {"ts", "-q", "-i", "f", "-x", "/a", "-t", "1"},
       Missing::kNone, true},
  };
  for (const auto& c : cases) {
    Options options;
    std::string programName, refusal;
    const Request request =
        parseRequest(static_cast<int>(c.argv.size()), c.argv.data(), options,
                     programName, refusal);
    // The request follows from what is missing: a complete command line runs, and any gap gives
    // the usage rather than a refusal.
    EXPECT_EQ(request,
              c.missing == Missing::kNone ? Request::kRun : Request::kUsage)
        << c.label << ": " << refusal;
    EXPECT_EQ(options.missing, c.missing) << c.label;
    // Tells whether an addition was used, which is what separates "no_text" from "no_text_bare".
    // The first is marked extended because its input is "-", although its options are the original
    // ones; -q and -n have the same effect.
    EXPECT_EQ(options.extended, c.extended) << c.label;
    // Both sides are true or false, so this demands a text for a gap and an empty one for kNone. A
    // new reason tried here without a text of its own would fail.
    EXPECT_NE(missingText(c.missing).empty(), c.missing != Missing::kNone)
        << c.label;
  }
}

}  // namespace
}  // namespace tagsplice
