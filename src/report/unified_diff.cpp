#include "unified_diff.h"

#include <algorithm>
#include <deque>
#include <cstring>

namespace tagsplice {
namespace {

constexpr size_t kContext = 3;
constexpr size_t npos = std::string_view::npos;

// Past the end of the line holding `at` (past its LF, or the end).
size_t lineEnd(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  const size_t newline = text.find('\n', at);
  return newline == npos ? text.size() : newline + 1;
}

size_t lineStart(std::string_view text, size_t at) {
  if (at == 0) return 0;
  const size_t newline = text.rfind('\n', at - 1);
  return newline == npos ? 0 : newline + 1;
}

size_t countLines(std::string_view text, size_t from, size_t to) {
  size_t lines = 0;
  const char* p = text.data() + from;
  const char* end = text.data() + to;
  while (p < end) {
    const void* hit = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (hit == nullptr) break;
    ++lines;
    p = static_cast<const char*>(hit) + 1;
  }
  return lines;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = lineEnd(text, at);
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// Old lines [oldLine, oldLine + oldCount) (1-based), bytes [oldBegin,
// oldEnd), give way to `added`.
struct Block {
  size_t oldLine = 0;
  size_t oldCount = 0;
  size_t oldBegin = 0;
  size_t oldEnd = 0;
  std::deque<std::string> added;  // slides take from the front
};

// Moves each group of changed lines of `lines` (marked in `changed`) as
// diff does: up while the line before it equals its last (joining a group
// above), then down while the line after it equals its first (joining one
// below), until it grows no more; then back up to the lowest place where it
// stands against a change of the other side (`other`), if it passed one.
// The lines both sides keep pair in order, so the k-th kept line of one
// side faces the k-th of the other.
void placeGroups(const std::vector<std::string_view>& lines,
                 std::vector<char>& changed, const std::vector<char>& other) {
  // facing[k]: the other side changes lines between its k-th and k+1-th
  // kept line (k kept lines before the place).
  std::vector<char> facing(1, 0);
  for (char c : other) {
    if (c) {
      facing.back() = 1;
    } else {
      facing.push_back(0);
    }
  }
  const size_t n = lines.size();
  size_t i = 0, kept = 0;  // kept: unchanged lines before i
  while (i < n) {
    if (!changed[i]) {
      ++i;
      ++kept;
      continue;
    }
    size_t start = i, end = i;
    while (end < n && changed[end]) ++end;
    size_t facingEnd = npos;  // the lowest end that faces a change
    size_t length;
    do {
      length = end - start;
      while (start > 0 && lines[start - 1] == lines[end - 1]) {
        changed[--start] = 1;
        changed[--end] = 0;
        --kept;
        while (start > 0 && changed[start - 1]) --start;
      }
      facingEnd = kept < facing.size() && facing[kept] ? end : npos;
      while (end < n && lines[start] == lines[end]) {
        changed[start++] = 0;
        changed[end++] = 1;
        ++kept;
        while (end < n && changed[end]) ++end;
        if (kept < facing.size() && facing[kept]) facingEnd = end;
      }
    } while (length != end - start);
    while (facingEnd != npos && facingEnd < end) {
      changed[--start] = 1;
      changed[--end] = 0;
      --kept;
    }
    i = end;
  }
}

// Which lines of the middles a[head, head + n) and b[head, head + m) stay,
// as (old, new) indices from `head`: a longest common subsequence where it
// is small enough to find, none otherwise.
std::vector<std::pair<size_t, size_t>> keptLines(
    const std::vector<std::string_view>& a,
    const std::vector<std::string_view>& b, size_t head, size_t n, size_t m) {
  std::vector<std::pair<size_t, size_t>> kept;
  if (n == 0 || m == 0 || n * m > 4000000) return kept;
  std::vector<uint32_t> table((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> uint32_t& {
    return table[i * (m + 1) + j];
  };
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      at(i, j) = a[head + i] == b[head + j]
                     ? at(i + 1, j + 1) + 1
                     : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  size_t i = 0, j = 0;
  while (i < n && j < m) {
    if (a[head + i] == b[head + j]) {
      kept.emplace_back(i, j);
      ++i;
      ++j;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  return kept;
}

// Appends the blocks of lines that differ: the changed lines between two
// lines both sides keep. `begin` is where a[0] stands in the old text.
void appendBlocks(const std::vector<std::string_view>& a,
                  const std::vector<std::string_view>& b,
                  const std::vector<char>& changedA,
                  const std::vector<char>& changedB, size_t begin,
                  size_t firstLine, std::vector<Block>& blocks) {
  size_t i = 0, j = 0;
  size_t offset = begin;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && !changedA[i] && !changedB[j]) {
      offset += a[i].size();
      ++i;
      ++j;
      continue;
    }
    Block block;
    block.oldLine = firstLine + i;
    block.oldBegin = offset;
    while (i < a.size() && changedA[i]) {
      offset += a[i].size();
      ++i;
      ++block.oldCount;
    }
    block.oldEnd = offset;
    while (j < b.size() && changedB[j]) block.added.emplace_back(b[j++]);
    blocks.push_back(std::move(block));
  }
}

// One region of whole lines: the old ones, and the new ones that replace
// them; appends the blocks of lines that differ.
void diffRegion(std::string_view before, size_t begin, size_t end,
                size_t firstLine, std::string_view after,
                std::vector<Block>& blocks) {
  const std::vector<std::string_view> a =
      splitLines(before.substr(begin, end - begin));
  const std::vector<std::string_view> b = splitLines(after);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const size_t n = a.size() - head - tail;
  const size_t m = b.size() - head - tail;
  if (n == 0 && m == 0) return;
  const std::vector<std::pair<size_t, size_t>> kept =
      keptLines(a, b, head, n, m);
  // Which lines are changed, on both sides; then their groups placed as
  // diff places them.
  std::vector<char> changedA(a.size(), 0), changedB(b.size(), 0);
  size_t i = 0, j = 0;
  for (const auto& [ki, kj] : kept) {
    for (; i < ki; ++i) changedA[head + i] = 1;
    for (; j < kj; ++j) changedB[head + j] = 1;
    ++i;
    ++j;
  }
  for (; i < n; ++i) changedA[head + i] = 1;
  for (; j < m; ++j) changedB[head + j] = 1;
  placeGroups(a, changedA, changedB);
  placeGroups(b, changedB, changedA);
  appendBlocks(a, b, changedA, changedB, begin, firstLine, blocks);
}

// A block that only removes or only adds lines moves down while the line
// after it equals its first, as diff places such changes.
void slideDown(std::string_view before, std::vector<Block>& blocks) {
  for (size_t k = 0; k < blocks.size(); ++k) {
    Block& block = blocks[k];
    const size_t limit =
        k + 1 < blocks.size() ? blocks[k + 1].oldBegin : before.size();
    if (block.oldCount > 0 && block.added.empty()) {
      while (block.oldEnd < limit) {
        const size_t firstEnd = lineEnd(before, block.oldBegin);
        const size_t nextEnd = lineEnd(before, block.oldEnd);
        if (before.substr(block.oldBegin, firstEnd - block.oldBegin) !=
                before.substr(block.oldEnd, nextEnd - block.oldEnd) ||
            nextEnd > limit) {
          break;
        }
        block.oldBegin = firstEnd;
        block.oldEnd = nextEnd;
        ++block.oldLine;
      }
    } else if (block.oldCount == 0 && !block.added.empty()) {
      while (block.oldBegin < limit) {
        const size_t nextEnd = lineEnd(before, block.oldBegin);
        const std::string_view next =
            before.substr(block.oldBegin, nextEnd - block.oldBegin);
        if (block.added.front() != next || nextEnd > limit) break;
        block.added.erase(block.added.begin());
        block.added.emplace_back(next);
        block.oldBegin = block.oldEnd = nextEnd;
        ++block.oldLine;
      }
    }
  }
}

void putLine(char mark, std::string_view line, std::string& out) {
  out += mark;
  out.append(line);
  if (line.empty() || line.back() != '\n') {
    out += "\n\\ No newline at end of file\n";
  }
}

void putOldLines(char mark, std::string_view before, size_t from, size_t to,
                 std::string& out) {
  while (from < to) {
    const size_t end = lineEnd(before, from);
    putLine(mark, before.substr(from, end - from), out);
    from = end;
  }
}

std::string range(size_t first, size_t count) {
  if (count == 1) return std::to_string(first);
  return std::to_string(count == 0 ? first - 1 : first) + "," +
         std::to_string(count);
}

std::string render(std::string_view before, std::vector<Block>& blocks,
                   std::string_view label) {
  if (blocks.empty()) return std::string();
  slideDown(before, blocks);
  std::string out =
      "--- " + std::string(label) + "\n+++ " + std::string(label) + "\n";
  long long delta = 0;  // new line number minus old, before the hunk
  size_t k = 0;
  while (k < blocks.size()) {
    size_t last = k;
    while (last + 1 < blocks.size() &&
           blocks[last + 1].oldLine -
                   (blocks[last].oldLine + blocks[last].oldCount) <=
               2 * kContext) {
      ++last;
    }
    // Context before the first block and after the last.
    size_t startByte = blocks[k].oldBegin;
    size_t before1 = 0;
    while (before1 < kContext && startByte > 0) {
      startByte = lineStart(before, startByte - 1);
      ++before1;
    }
    size_t endByte = blocks[last].oldEnd;
    size_t after1 = 0;
    while (after1 < kContext && endByte < before.size()) {
      endByte = lineEnd(before, endByte);
      ++after1;
    }
    size_t oldCount = before1 + after1, newCount = before1 + after1;
    for (size_t q = k; q <= last; ++q) {
      oldCount += blocks[q].oldCount;
      newCount += blocks[q].added.size();
      if (q < last) {
        const size_t gap =
            blocks[q + 1].oldLine - (blocks[q].oldLine + blocks[q].oldCount);
        oldCount += gap;
        newCount += gap;
      }
    }
    const size_t oldFirst = blocks[k].oldLine - before1;
    const size_t newFirst =
        static_cast<size_t>(static_cast<long long>(oldFirst) + delta);
    out += "@@ -" + range(oldFirst, oldCount) + " +" +
           range(newFirst, newCount) + " @@\n";
    putOldLines(' ', before, startByte, blocks[k].oldBegin, out);
    for (size_t q = k; q <= last; ++q) {
      const Block& block = blocks[q];
      putOldLines('-', before, block.oldBegin, block.oldEnd, out);
      for (const std::string& line : block.added) putLine('+', line, out);
      delta += static_cast<long long>(block.added.size()) -
               static_cast<long long>(block.oldCount);
      const size_t to = q < last ? blocks[q + 1].oldBegin : endByte;
      putOldLines(' ', before, block.oldEnd, to, out);
    }
    k = last + 1;
  }
  return out;
}

}  // namespace

std::string unifiedDiff(std::string_view before,
                        const std::vector<Splice>& splices,
                        std::string_view label) {
  std::vector<Block> blocks;
  size_t k = 0;
  size_t countedTo = 0, linesSoFar = 1;
  while (k < splices.size()) {
    const size_t begin = lineStart(before, splices[k].begin);
    size_t end = lineEnd(before, splices[k].end);
    size_t last = k;
    while (last + 1 < splices.size() &&
           lineStart(before, splices[last + 1].begin) <= end) {
      ++last;
      end = std::max(end, lineEnd(before, splices[last].end));
    }
    std::string after;
    appendSpliced(before, begin, end, splices.data() + k,
                  splices.data() + last + 1, after);
    linesSoFar += countLines(before, countedTo, begin);
    countedTo = begin;
    diffRegion(before, begin, end, linesSoFar, after, blocks);
    k = last + 1;
  }
  return render(before, blocks, label);
}

std::string unifiedDiff(std::string_view before, std::string_view after,
                        std::string_view label) {
  size_t head = 0;
  const size_t shorter = std::min(before.size(), after.size());
  while (head < shorter && before[head] == after[head]) ++head;
  size_t tail = 0;
  while (tail < shorter - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  if (head == before.size() && head == after.size()) return std::string();
  std::vector<Splice> one;
  one.push_back({head, before.size() - tail,
                 std::string(after.substr(head, after.size() - tail - head))});
  return unifiedDiff(before, one, label);
}

}  // namespace tagsplice
