// --diff's text: both forms of unifiedDiff against GNU diff -u on random
// texts and edits, and the splice form on many edits of one line.
#include "unified_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "splice.h"
#include "test_support.h"

namespace tagsplice {
namespace {

namespace fs = std::filesystem;
using testing_support::runProgram;
using testing_support::ScratchDir;
using testing_support::writeBytes;

constexpr const char* kDiff = "/usr/bin/diff";

bool haveDiff() {
  return fs::exists(kDiff) &&
         runProgram(kDiff, {"diff", "--version"}).exitCode == 0;
}

// Bytes shown with their line ends, for a failing case's message.
std::string shown(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return "\"" + out + "\"";
}

// What GNU diff -u prints for the two texts, labelled F.
std::string gnuDiff(const ScratchDir& dir, const std::string& before,
                    const std::string& after) {
  writeBytes(dir / "before", before);
  writeBytes(dir / "after", after);
  return runProgram(kDiff,
                    {"diff", "-u", "--label", "F", "--label", "F",
                     (dir / "before").string(), (dir / "after").string()})
      .out;
}

struct Edit {
  std::string before;
  std::vector<Splice> splices;
};

using Random = std::mt19937;

size_t pick(Random& random, size_t below) {
  return std::uniform_int_distribution<size_t>(0, below - 1)(random);
}

template <size_t N>
std::string pickOf(Random& random, const char* const (&choices)[N]) {
  return choices[pick(random, N)];
}

// Lines from a small alphabet, so that many repeat; sometimes no final LF.
std::string randomLines(Random& random, size_t most) {
  static const char* const kLines[] = {"a\n", "b\n", "c\n", "a\n",
                                       "b\n", "d\n", "\n",  "a b\n"};
  std::string text;
  const size_t count = pick(random, most + 1);
  for (size_t k = 0; k < count; ++k) text += pickOf(random, kLines);
  if (!text.empty() && pick(random, 6) == 0) text.pop_back();
  return text;
}

// `count` sorted, disjoint byte ranges of `text`, each given `make()`.
template <typename Make>
std::vector<Splice> randomRanges(Random& random, const std::string& text,
                                 size_t count, Make make) {
  std::vector<size_t> at;
  for (size_t k = 0; k < 2 * count; ++k) {
    at.push_back(pick(random, text.size() + 1));
  }
  std::sort(at.begin(), at.end());
  std::vector<Splice> splices;
  for (size_t k = 0; k < count; ++k) {
    splices.emplace_back(at[2 * k], at[2 * k + 1], make());
  }
  return splices;
}

// Any bytes replaced by random lines or pieces of lines.
Edit randomBytesEdit(Random& random) {
  static const char* const kPieces[] = {"a\n", "b\n", "c\n", "x\n",
                                        "\n",  "a",   "b",   "e\n"};
  Edit edit;
  edit.before = randomLines(random, 24);
  edit.splices = randomRanges(random, edit.before, 1 + pick(random, 4), [&] {
    std::string text;
    for (size_t k = pick(random, 5); k > 0; --k)
      text += pickOf(random, kPieces);
    return text;
  });
  return edit;
}

// Whole lines replaced by whole lines of the same alphabet.
Edit randomLinesEdit(Random& random) {
  Edit edit;
  edit.before = randomLines(random, 40);
  std::vector<size_t> starts = {0};
  for (size_t k = 0; k < edit.before.size(); ++k) {
    if (edit.before[k] == '\n') starts.push_back(k + 1);
  }
  if (starts.back() != edit.before.size()) starts.push_back(edit.before.size());
  std::vector<size_t> at;
  for (size_t k = 2 * (1 + pick(random, 4)); k > 0; --k) {
    at.push_back(starts[pick(random, starts.size())]);
  }
  std::sort(at.begin(), at.end());
  for (size_t k = 0; k + 1 < at.size(); k += 2) {
    std::string text = randomLines(random, 6);
    if (!text.empty() && text.back() != '\n') text += '\n';
    if (at[k + 1] == edit.before.size() && !edit.before.empty() &&
        edit.before.back() != '\n' && pick(random, 2) == 0 && !text.empty()) {
      text.pop_back();
    }
    edit.splices.emplace_back(at[k], at[k + 1], text);
  }
  return edit;
}

// The edits tagsplice makes: one element a line, contents replaced.
Edit elementEdit(Random& random) {
  static const char* const kNames[] = {"a", "b", "c"};
  static const char* const kTexts[] = {
      "\n", "x\n", "\n<!-- x -->\n", "1", "\n\n", "", "\n  <c i='n'>1</c>\n"};
  Edit edit;
  std::vector<std::pair<size_t, size_t>> contents;
  edit.before = "<r>\n";
  for (size_t k = pick(random, 30); k > 0; --k) {
    const std::string name = pickOf(random, kNames);
    edit.before += "<" + name + ">";
    const size_t begin = edit.before.size();
    if (pick(random, 3) == 0) {
      edit.before += "\n<" + pickOf(random, kNames) + ">1</x>\n";
    } else {
      edit.before += pick(random, 2) ? "1" : "x y";
    }
    contents.emplace_back(begin, edit.before.size());
    edit.before += "</" + name + ">\n";
  }
  edit.before += "</r>";
  if (pick(random, 2) == 0) edit.before += "\n";
  const std::string text = pickOf(random, kTexts);
  for (const auto& [begin, end] : contents) {
    if (pick(random, 3) == 0) edit.splices.emplace_back(begin, end, text);
  }
  return edit;
}

// Long texts (diff counts "many" matches higher past 256 lines), edited
// in whole lines.
Edit longLinesEdit(Random& random) {
  Edit edit;
  while (edit.before.size() < 2 * (300 + pick(random, 400))) {
    edit.before += randomLines(random, 8);
    if (edit.before.back() != '\n') edit.before += '\n';
  }
  size_t at = 0;
  while (at < edit.before.size()) {
    const size_t end = edit.before.find('\n', at) + 1;
    if (pick(random, 12) == 0) {
      std::string text = pick(random, 3) ? randomLines(random, 3) : "x\n";
      if (!text.empty() && text.back() != '\n') text += '\n';
      edit.splices.emplace_back(at, pick(random, 2) ? end : at, text);
    }
    at = end;
  }
  return edit;
}

// Runs of one line over and over, with a few others, so that groups of
// changes have far to move.
Edit runsEdit(Random& random) {
  static const char* const kLines[] = {"a\n", "a\n", "a\n", "b\n", "a b\n"};
  Edit edit;
  for (size_t k = 4 + pick(random, 30); k > 0; --k) {
    edit.before += pickOf(random, kLines);
  }
  edit.splices = randomRanges(random, edit.before, 1 + pick(random, 3), [&] {
    std::string text;
    for (size_t k = pick(random, 4); k > 0; --k) text += pickOf(random, kLines);
    return text;
  });
  return edit;
}

// Runs `count` edits from `make` through both forms and GNU diff; expects
// every one the same, printing the first few that are not.
template <typename Make>
void expectSameAsGnu(const char* shape, size_t count, Make make) {
  if (!haveDiff()) GTEST_SKIP() << "GNU diff is not installed";
  ScratchDir dir;
  Random random(20261220);
  size_t failed = 0;
  for (size_t k = 0; k < count; ++k) {
    const Edit edit = make(random);
    const std::string after = applySplices(edit.before, edit.splices);
    const std::string gnu = gnuDiff(dir, edit.before, after);
    const std::string spliced = unifiedDiff(edit.before, edit.splices, "F");
    const std::string whole = unifiedDiff(edit.before, after, "F");
    if (spliced == gnu && whole == gnu) continue;
    if (++failed <= 3) {
      ADD_FAILURE() << shape << " case " << k << "\nbefore "
                    << shown(edit.before) << "\nafter  " << shown(after)
                    << "\nGNU diff:\n"
                    << gnu << "splice form:\n"
                    << spliced << "whole form:\n"
                    << whole;
    }
  }
  EXPECT_EQ(failed, 0u) << shape << ": of " << count << " edits";
}

TEST(UnifiedDiffTest, RandomBytesMatchGnuDiff) {
  expectSameAsGnu("random bytes", 3000, randomBytesEdit);
}

TEST(UnifiedDiffTest, RandomLinesMatchGnuDiff) {
  expectSameAsGnu("random lines", 3000, randomLinesEdit);
}

TEST(UnifiedDiffTest, ElementEditsMatchGnuDiff) {
  expectSameAsGnu("element edits", 2000, elementEdit);
}

TEST(UnifiedDiffTest, LongTextsMatchGnuDiff) {
  expectSameAsGnu("long texts", 300, longLinesEdit);
}

TEST(UnifiedDiffTest, RunsOfEqualLinesMatchGnuDiff) {
  expectSameAsGnu("runs of equal lines", 2000, runsEdit);
}

// What GNU diff prints, kept here; checked against the program too when it
// is installed.
TEST(UnifiedDiffTest, ChoosesLinesAsGnuDiff) {
  const struct {
    const char* label;
    std::string before;
    std::string after;
    std::string expected;
  } cases[] = {
      // A line that matches no line of the other side is left out of the
      // search, which then keeps other lines.
      {"left_out_lines_match_nothing", "a\nd\nb\nc\n", "b\nd\nd\nb\nb\nc\n",
       "--- F\n+++ F\n@@ -1,4 +1,6 @@\n-a\n+b\n+d\n d\n b\n+b\n c\n"},
      // Of the lines both start with, only the last three count as matches.
      {"common_start_counts_three_lines", "a\na\n\nc\nc\na\nd\nb\nc\n",
       "a\na\n\nc\nc\nb\nd\nd\nb\nb\nc\n",
       "--- F\n+++ F\n@@ -3,7 +3,9 @@\n \n c\n c\n-a\n+b\n+d\n d\n b\n+b\n "
       "c\n"},
      {"common_start_of_one_line_counts",
       "a\nc\nb\nA\nc\na\na\na\nA\nb\na\na\nb\na\nE\nb\nb\nb\nA\nb\nb\nd\nb\nd"
       "\na"
       "\nb\na\nb\n",
       "a\nb\nb\nb\n",
       "--- F\n+++ F\n@@ -1,28 +1,4 @@\n a\n-c\n "
       "b\n-A\n-c\n-a\n-a\n-a\n-A\n-b\n-a\n-a"
       "\n-b\n-a\n-E\n b\n b\n-b\n-A\n-b\n-b\n-d\n-b\n-d\n-a\n-b\n-a\n-b\n"},
      // A change moves down at most three lines into the common end ...
      {"moves_three_lines_into_common_end",
       "p\nq\na\na\na\na\na\na\na\na\na\na\n", "q\na\na\na\na\na\na\na\na\na\n",
       "--- F\n+++ F\n@@ -1,9 +1,7 @@\n-p\n q\n a\n a\n a\n-a\n a\n a\n a\n"},
      // ... and its context goes on past those.
      {"context_past_compared_lines",
       "a\nd\na\na\n\na\na\nd\nc\nc\na\nc\nb\na\na\nd\nd\nd\na b\nb\na b\na\na",
       "a\nd\na\na\n\na\na\nd\nc\nc\na\na b\nc\nb\na\nd\nd\nd\na b\nb\na "
       "b\na\na",
       "--- F\n+++ F\n@@ -9,10 +9,10 @@\n c\n c\n a\n+a b\n c\n b\n a\n-a\n "
       "d\n d\n d\n"},
      {"no_final_newline_differs", "b\na", "b\na\n",
       "--- F\n+++ F\n@@ -1,2 +1,2 @@\n b\n-a\n\\ No newline at end of "
       "file\n+a\n"},
      // Of the shortest edits, the one the search from both ends meets on.
      {"search_choice_among_equal_paths", "a\nb\nc\na\nb\nb\na\n",
       "c\nb\na\nb\na\nc\n",
       "--- F\n+++ F\n@@ -1,7 +1,6 @@\n-a\n-b\n c\n-a\n b\n+a\n b\n a\n+c\n"},
      {"from_empty", "", "a\nb",
       "--- F\n+++ F\n@@ -0,0 +1,2 @@\n+a\n+b\n\\ No newline at end of file\n"},
      {"to_empty", "a\n\n", "", "--- F\n+++ F\n@@ -1,2 +0,0 @@\n-a\n-\n"},
  };
  const bool gnu = haveDiff();
  ScratchDir dir;
  for (const auto& c : cases) {
    EXPECT_EQ(unifiedDiff(c.before, c.after, "F"), c.expected) << c.label;
    const std::vector<Splice> whole = {{0, c.before.size(), c.after}};
    EXPECT_EQ(unifiedDiff(c.before, whole, "F"), c.expected) << c.label;
    if (gnu) EXPECT_EQ(gnuDiff(dir, c.before, c.after), c.expected) << c.label;
  }
}

// Texts of many thousand lines and changes, where diff stops searching
// for the shortest edit and splits where its search has come furthest.
TEST(UnifiedDiffTest, LargeDiffsMatchGnuDiff) {
  if (!haveDiff()) GTEST_SKIP() << "GNU diff is not installed";
  ScratchDir dir;
  Random random(7);
  const struct {
    size_t lines, alphabet;
  } cases[] = {{20000, 5000}, {30000, 100}, {40000, 3}};
  for (const auto& c : cases) {
    std::string before, after;
    for (size_t k = 0; k < c.lines; ++k) {
      const std::string line = std::to_string(pick(random, c.alphabet)) + "\n";
      before += line;
      const size_t roll = pick(random, 10);
      if (roll < 3) continue;
      after +=
          roll < 6 ? std::to_string(pick(random, c.alphabet)) + "\n" : line;
    }
    EXPECT_TRUE(unifiedDiff(before, after, "F") == gnuDiff(dir, before, after))
        << c.lines << " lines of " << c.alphabet;
  }
}

// Many edits on one long line: the same diff as from the two texts.
TEST(UnifiedDiffTest, ManySplicesOnOneLineAsWholeTexts) {
  std::string before = "<r>";
  for (size_t k = 0; k < 40000; ++k) before += "<a>1</a>";
  before += "</r>\nnext\n";
  std::vector<Splice> splices;
  for (size_t k = 0; k < 40000; ++k) {
    const size_t at = 3 + 8 * k + 3;
    splices.emplace_back(at, at + 1, k % 7 ? "22" : "");
  }
  const std::string after = applySplices(before, splices);
  const std::string diff = unifiedDiff(before, splices, "F");
  EXPECT_TRUE(diff == unifiedDiff(before, after, "F"));
  const std::string expected = "--- F\n+++ F\n@@ -1,2 +1,2 @@\n-" +
                               before.substr(0, before.find('\n') + 1) + "+" +
                               after.substr(0, after.find('\n') + 1) +
                               " next\n";
  EXPECT_TRUE(diff == expected);
}

}  // namespace
}  // namespace tagsplice
