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
  return runProgram(kDiff, {"diff", "-u", "--label", "F", "--label", "F",
                            (dir / "before").string(),
                            (dir / "after").string()})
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
    for (size_t k = pick(random, 5); k > 0; --k) text += pickOf(random, kPieces);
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
  static const char* const kTexts[] = {"\n", "x\n", "\n<!-- x -->\n", "1",
                                       "\n\n", "",  "\n  <c i='n'>1</c>\n"};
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
      ADD_FAILURE() << shape << " case " << k << "\nbefore " << shown(edit.before)
                    << "\nafter  " << shown(after) << "\nGNU diff:\n"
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

}  // namespace
}  // namespace tagsplice
