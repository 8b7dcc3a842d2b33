#include "unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace tagsplice {
namespace {

constexpr size_t kContext = 3;
constexpr size_t npos = std::string_view::npos;
using Lines = std::vector<std::string_view>;
using Classes = std::vector<uint32_t>;  // a number per distinct line
using Flags = std::vector<char>;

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

// A text in pieces, each but the last empty or ending with LF, so that no
// line runs across two: the new text is never built whole.
class PieceText {
 public:
  explicit PieceText(std::vector<std::string_view> pieces) {
    size_t at = 0;
    for (std::string_view piece : pieces) {
      if (piece.empty()) continue;
      pieces_.push_back(piece);
      starts_.push_back(at);
      at += piece.size();
    }
    size_ = at;
  }

  size_t size() const { return size_; }

  // The line that starts at `at` (before size()), with its LF.
  std::string_view lineAt(size_t at) const {
    size_t k = 0;
    while (at >= starts_[k] + pieces_[k].size()) ++k;
    const std::string_view piece = pieces_[k];
    const size_t from = at - starts_[k];
    const size_t newline = piece.find('\n', from);
    return piece.substr(from, newline == npos ? npos : newline + 1 - from);
  }

  // The line that ends at `at` (above 0).
  std::string_view lineBefore(size_t at) const {
    size_t k = 0;
    while (at > starts_[k] + pieces_[k].size()) ++k;
    const std::string_view piece = pieces_[k];
    const size_t to = at - starts_[k];
    const size_t newline = to >= 2 ? piece.rfind('\n', to - 2) : npos;
    const size_t from = newline == npos ? 0 : newline + 1;
    return piece.substr(from, to - from);
  }

  Lines lines(size_t from, size_t to) const {
    Lines out;
    while (from < to) {
      out.push_back(lineAt(from));
      from += out.back().size();
    }
    return out;
  }

 private:
  std::vector<std::string_view> pieces_;
  std::vector<size_t> starts_;
  size_t size_ = 0;
};

// Gives equal lines of `a` and `b` the same number.
void classify(const Lines& a, const Lines& b, Classes& classA,
              Classes& classB) {
  std::unordered_map<std::string_view, uint32_t> numbers;
  numbers.reserve(a.size() + b.size());
  for (const Lines* lines : {&a, &b}) {
    Classes& out = lines == &a ? classA : classB;
    out.reserve(lines->size());
    for (std::string_view line : *lines) {
      out.push_back(numbers.emplace(line, static_cast<uint32_t>(numbers.size()))
                        .first->second);
    }
  }
}

// In a run of discardable lines [i, i + length) of `marks` (1: matches no
// line of the other side, 2: matches many), keeps (sets to 0) the lines of
// many matches that diff keeps: long stretches of them, and those near the
// run's ends before three lines of no match.
void settleRun(std::vector<char>& marks, size_t i, size_t length) {
  size_t minimum = 1;
  for (size_t tem = length >> 2; (tem >>= 2) > 0;) minimum <<= 1;
  ++minimum;
  size_t consec = 0;
  for (size_t j = 0; j < length; ++j) {
    if (marks[i + j] != 2) {
      consec = 0;
    } else if (++consec == minimum) {
      j -= consec;  // back to the stretch's start, to keep it all
    } else if (consec > minimum) {
      marks[i + j] = 0;
    }
  }
  for (int step : {1, -1}) {
    const size_t from = step == 1 ? i : i + length - 1;
    consec = 0;
    for (size_t j = 0; j < length; ++j) {
      char& mark = marks[from + step * static_cast<ptrdiff_t>(j)];
      if (j >= 8 && mark == 1) break;
      if (mark == 2) {
        consec = 0;
        mark = 0;
      } else if (mark == 0) {
        consec = 0;
      } else if (++consec == 3) {
        break;
      }
    }
  }
}

// Which lines of one side diff leaves out of the comparison (and counts as
// changed): those matching no line of the other side (`otherCounts` per
// class), and some matching very many where they stand among those.
Flags discardable(const Classes& classes, const Classes& otherCounts) {
  const size_t end = classes.size();
  size_t many = 5;
  for (size_t tem = end / 64; (tem >>= 2) > 0;) many *= 2;
  std::vector<char> marks(end, 0);
  for (size_t i = 0; i < end; ++i) {
    const uint32_t matches = otherCounts[classes[i]];
    if (matches == 0) {
      marks[i] = 1;
    } else if (matches > many) {
      marks[i] = 2;
    }
  }
  for (size_t i = 0; i < end; ++i) {
    if (marks[i] == 2) {
      marks[i] = 0;
      continue;
    }
    if (marks[i] == 0) continue;
    size_t j = i, provisional = 0;
    for (; j < end && marks[j] != 0; ++j) provisional += marks[j] == 2;
    while (j > i && marks[j - 1] == 2) {
      marks[--j] = 0;
      --provisional;
    }
    const size_t length = j - i;
    if (provisional * 4 > length) {
      for (size_t q = i; q < j; ++q) marks[q] = marks[q] == 2 ? 0 : marks[q];
    } else {
      settleRun(marks, i, length);
    }
    i = j - 1;
  }
  return marks;
}

// Myers' comparison of two sequences of classes, in linear space, with
// diff's choices among equal paths and its limit on expensive searches:
// marks the entries an edit script of (nearly) fewest changes drops or adds.
class Comparer {
 public:
  Comparer(const Classes& x, const Classes& y, Flags& changedX, Flags& changedY)
      : x_(x.data()),
        y_(y.data()),
        changedX_(changedX),
        changedY_(changedY),
        forward_(x.size() + y.size() + 3),
        backward_(x.size() + y.size() + 3),
        fd_(forward_.data() + y.size() + 1),
        bd_(backward_.data() + y.size() + 1) {
    size_t diagonals = x.size() + y.size() + 3;
    tooExpensive_ = 1;
    for (; diagonals != 0; diagonals >>= 2) tooExpensive_ <<= 1;
    tooExpensive_ = std::max<ptrdiff_t>(4096, tooExpensive_);
  }

  void compare(ptrdiff_t xoff, ptrdiff_t xlim, ptrdiff_t yoff, ptrdiff_t ylim,
               bool minimal);

 private:
  struct Split {
    ptrdiff_t x, y;
    bool loMinimal, hiMinimal;
  };
  struct Search {
    ptrdiff_t xoff, xlim, yoff, ylim, dmin, dmax, fmin, fmax, bmin, bmax;
    bool odd;
  };
  static constexpr ptrdiff_t kFar = std::numeric_limits<ptrdiff_t>::max();

  Split split(ptrdiff_t xoff, ptrdiff_t xlim, ptrdiff_t yoff, ptrdiff_t ylim,
              bool minimal);
  bool stepForward(Search& s, Split& out);
  bool stepBackward(Search& s, Split& out);
  Split bestSoFar(const Search& s) const;

  const uint32_t* x_;
  const uint32_t* y_;
  Flags& changedX_;
  Flags& changedY_;
  std::vector<ptrdiff_t> forward_, backward_;
  ptrdiff_t* fd_;  // per diagonal x - y: the furthest x reached
  ptrdiff_t* bd_;
  ptrdiff_t tooExpensive_;
};

void Comparer::compare(ptrdiff_t xoff, ptrdiff_t xlim, ptrdiff_t yoff,
                       ptrdiff_t ylim, bool minimal) {
  for (;;) {
    while (xoff < xlim && yoff < ylim && x_[xoff] == y_[yoff]) {
      ++xoff;
      ++yoff;
    }
    while (xoff < xlim && yoff < ylim && x_[xlim - 1] == y_[ylim - 1]) {
      --xlim;
      --ylim;
    }
    if (xoff == xlim) {
      for (; yoff < ylim; ++yoff) changedY_[yoff] = 1;
      return;
    }
    if (yoff == ylim) {
      for (; xoff < xlim; ++xoff) changedX_[xoff] = 1;
      return;
    }
    const Split part = split(xoff, xlim, yoff, ylim, minimal);
    compare(xoff, part.x, yoff, part.y, part.loMinimal);
    xoff = part.x;
    yoff = part.y;
    minimal = part.hiMinimal;
  }
}

Comparer::Split Comparer::split(ptrdiff_t xoff, ptrdiff_t xlim, ptrdiff_t yoff,
                                ptrdiff_t ylim, bool minimal) {
  const ptrdiff_t fmid = xoff - yoff, bmid = xlim - ylim;
  Search s{xoff,
           xlim,
           yoff,
           ylim,
           xoff - ylim,
           xlim - yoff,
           fmid,
           fmid,
           bmid,
           bmid,
           ((fmid - bmid) & 1) != 0};
  fd_[fmid] = xoff;
  bd_[bmid] = xlim;
  Split out{};
  for (ptrdiff_t cost = 1;; ++cost) {
    if (stepForward(s, out) || stepBackward(s, out)) return out;
    if (!minimal && cost >= tooExpensive_) return bestSoFar(s);
  }
}

// One more change on each forward diagonal; true, with `out`, where a path
// meets the backward search.
bool Comparer::stepForward(Search& s, Split& out) {
  if (s.fmin > s.dmin) {
    fd_[--s.fmin - 1] = -1;
  } else {
    ++s.fmin;
  }
  if (s.fmax < s.dmax) {
    fd_[++s.fmax + 1] = -1;
  } else {
    --s.fmax;
  }
  for (ptrdiff_t d = s.fmax; d >= s.fmin; d -= 2) {
    const ptrdiff_t low = fd_[d - 1], high = fd_[d + 1];
    ptrdiff_t x = low >= high ? low + 1 : high;
    ptrdiff_t y = x - d;
    while (x < s.xlim && y < s.ylim && x_[x] == y_[y]) {
      ++x;
      ++y;
    }
    fd_[d] = x;
    if (s.odd && s.bmin <= d && d <= s.bmax && bd_[d] <= x) {
      out = {x, y, true, true};
      return true;
    }
  }
  return false;
}

bool Comparer::stepBackward(Search& s, Split& out) {
  if (s.bmin > s.dmin) {
    bd_[--s.bmin - 1] = kFar;
  } else {
    ++s.bmin;
  }
  if (s.bmax < s.dmax) {
    bd_[++s.bmax + 1] = kFar;
  } else {
    --s.bmax;
  }
  for (ptrdiff_t d = s.bmax; d >= s.bmin; d -= 2) {
    const ptrdiff_t low = bd_[d - 1], high = bd_[d + 1];
    ptrdiff_t x = low < high ? low : high - 1;
    ptrdiff_t y = x - d;
    while (x > s.xoff && y > s.yoff && x_[x - 1] == y_[y - 1]) {
      --x;
      --y;
    }
    bd_[d] = x;
    if (!s.odd && s.fmin <= d && d <= s.fmax && x <= fd_[d]) {
      out = {x, y, true, true};
      return true;
    }
  }
  return false;
}

// A search gone on too long: splits at the forward diagonal furthest along
// or the backward one, whichever came further.
Comparer::Split Comparer::bestSoFar(const Search& s) const {
  ptrdiff_t fxy = -1, fx = 0;
  for (ptrdiff_t d = s.fmax; d >= s.fmin; d -= 2) {
    ptrdiff_t x = std::min(fd_[d], s.xlim);
    ptrdiff_t y = x - d;
    if (s.ylim < y) {
      x = s.ylim + d;
      y = s.ylim;
    }
    if (fxy < x + y) {
      fxy = x + y;
      fx = x;
    }
  }
  ptrdiff_t bxy = kFar, bx = 0;
  for (ptrdiff_t d = s.bmax; d >= s.bmin; d -= 2) {
    ptrdiff_t x = std::max(s.xoff, bd_[d]);
    ptrdiff_t y = x - d;
    if (y < s.yoff) {
      x = s.yoff + d;
      y = s.yoff;
    }
    if (x + y < bxy) {
      bxy = x + y;
      bx = x;
    }
  }
  if ((s.xlim + s.ylim) - bxy < fxy - (s.xoff + s.yoff)) {
    return {fx, fxy - fx, true, false};
  }
  return {bx, bxy - bx, false, true};
}

// Moves each group of changed lines (marked in `changed`) as diff does: up
// while the line before it equals its last (joining a group above), then
// down while the line after it equals its first (joining one below), until
// it grows no more; then back up to the lowest place where it stands
// against a change of the other side (`other`), if it passed one. The
// lines both sides keep pair in order.
void placeGroups(const Classes& lines, Flags& changed, const Flags& other) {
  // facing[k]: the other side changes lines after its k-th kept line.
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

// Marks the lines of `a` and `b` that diff shows removed and added, where
// the two are what diff compares: all lines from three before the first
// that differ to three after the last.
void markChanges(const Lines& a, const Lines& b, Flags& changedA,
                 Flags& changedB) {
  Classes classA, classB;
  classify(a, b, classA, classB);
  Classes countA(a.size() + b.size(), 0), countB(a.size() + b.size(), 0);
  for (uint32_t c : classA) ++countA[c];
  for (uint32_t c : classB) ++countB[c];
  const Flags dropA = discardable(classA, countB);
  const Flags dropB = discardable(classB, countA);
  // The comparison runs on the lines not left out.
  Classes keptA, keptB;
  std::vector<size_t> whereA, whereB;
  for (size_t i = 0; i < a.size(); ++i) {
    if (dropA[i]) {
      changedA[i] = 1;
    } else {
      keptA.push_back(classA[i]);
      whereA.push_back(i);
    }
  }
  for (size_t i = 0; i < b.size(); ++i) {
    if (dropB[i]) {
      changedB[i] = 1;
    } else {
      keptB.push_back(classB[i]);
      whereB.push_back(i);
    }
  }
  Flags subA(keptA.size(), 0), subB(keptB.size(), 0);
  Comparer(keptA, keptB, subA, subB)
      .compare(0, static_cast<ptrdiff_t>(keptA.size()), 0,
               static_cast<ptrdiff_t>(keptB.size()), false);
  for (size_t k = 0; k < subA.size(); ++k) changedA[whereA[k]] |= subA[k];
  for (size_t k = 0; k < subB.size(); ++k) changedB[whereB[k]] |= subB[k];
  placeGroups(classA, changedA, changedB);
  placeGroups(classB, changedB, changedA);
}

// Old lines [a0, a1) give way to new lines [b0, b1) (indices in the lines
// compared).
struct Block {
  size_t a0, a1, b0, b1;
};

std::vector<Block> blocksOf(const Flags& changedA, const Flags& changedB) {
  std::vector<Block> blocks;
  size_t i = 0, j = 0;
  while (i < changedA.size() || j < changedB.size()) {
    if (i < changedA.size() && j < changedB.size() && !changedA[i] &&
        !changedB[j]) {
      ++i;
      ++j;
      continue;
    }
    Block block{i, i, j, j};
    while (i < changedA.size() && changedA[i]) ++i;
    while (j < changedB.size() && changedB[j]) ++j;
    block.a1 = i;
    block.b1 = j;
    blocks.push_back(block);
  }
  return blocks;
}

void putLine(char mark, std::string_view line, std::string& out) {
  out += mark;
  out.append(line);
  if (line.empty() || line.back() != '\n') {
    out += "\n\\ No newline at end of file\n";
  }
}

std::string range(size_t first, size_t count) {
  if (count == 1) return std::to_string(first);
  return std::to_string(count == 0 ? first - 1 : first) + "," +
         std::to_string(count);
}

// The hunks: blocks less than seven lines apart share one, with three lines
// of context around. `firstLine` is the line number of a[0] and b[0].
std::string render(const Lines& a, const Lines& b,
                   const std::vector<Block>& blocks, size_t firstLine,
                   std::string_view label) {
  std::string out =
      "--- " + std::string(label) + "\n+++ " + std::string(label) + "\n";
  size_t k = 0;
  while (k < blocks.size()) {
    size_t last = k;
    while (last + 1 < blocks.size() &&
           blocks[last + 1].a0 - blocks[last].a1 <= 2 * kContext) {
      ++last;
    }
    const size_t lead = std::min(kContext, blocks[k].a0);
    const size_t trail = std::min(kContext, a.size() - blocks[last].a1);
    const size_t a0 = blocks[k].a0 - lead, b0 = blocks[k].b0 - lead;
    const size_t a1 = blocks[last].a1 + trail, b1 = blocks[last].b1 + trail;
    out += "@@ -" + range(firstLine + a0, a1 - a0) + " +" +
           range(firstLine + b0, b1 - b0) + " @@\n";
    for (size_t i = a0; i < blocks[k].a0; ++i) putLine(' ', a[i], out);
    for (size_t q = k; q <= last; ++q) {
      const Block& block = blocks[q];
      for (size_t i = block.a0; i < block.a1; ++i) putLine('-', a[i], out);
      for (size_t j = block.b0; j < block.b1; ++j) putLine('+', b[j], out);
      const size_t to = q < last ? blocks[q + 1].a0 : a1;
      for (size_t i = block.a1; i < to; ++i) putLine(' ', a[i], out);
    }
    k = last + 1;
  }
  return out;
}

// The diff of `before` and `before` with bytes [spanBegin, spanEnd) (whole
// lines) replaced by `middle` (whole lines, or up to the end).
std::string diffSpan(std::string_view before, size_t spanBegin, size_t spanEnd,
                     std::string_view middle, std::string_view label) {
  const PieceText oldText({before});
  const PieceText newText(
      {before.substr(0, spanBegin), middle, before.substr(spanEnd)});
  // The lines both begin with, and then end with, as diff finds them.
  size_t head = spanBegin;
  while (head < oldText.size() && head < newText.size()) {
    const std::string_view line = oldText.lineAt(head);
    if (line != newText.lineAt(head)) break;
    head += line.size();
  }
  if (head == oldText.size() && head == newText.size()) return std::string();
  size_t oldTail = oldText.size(), newTail = newText.size();
  if (head <= spanEnd && head <= spanBegin + middle.size()) {
    oldTail = spanEnd;  // what follows the span is the same in both
    newTail = spanBegin + middle.size();
  }
  while (oldTail > head && newTail > head) {
    const std::string_view line = oldText.lineBefore(oldTail);
    if (line != newText.lineBefore(newTail)) break;
    oldTail -= line.size();
    newTail -= line.size();
  }
  // Three lines more either side are compared too (changes move no
  // further), and three more after those may be context.
  size_t from = head, oldTo = oldTail, newTo = newTail;
  for (size_t k = 0; k < kContext; ++k) {
    if (from > 0) from -= oldText.lineBefore(from).size();
    if (oldTo < oldText.size()) oldTo += oldText.lineAt(oldTo).size();
    if (newTo < newText.size()) newTo += newText.lineAt(newTo).size();
  }
  Lines a = oldText.lines(from, oldTo);
  Lines b = newText.lines(from, newTo);
  Flags changedA(a.size(), 0), changedB(b.size(), 0);
  markChanges(a, b, changedA, changedB);
  const std::vector<Block> blocks = blocksOf(changedA, changedB);
  for (size_t k = 0; k < kContext && oldTo < oldText.size(); ++k) {
    a.push_back(oldText.lineAt(oldTo));
    oldTo += a.back().size();
  }
  return render(a, b, blocks, 1 + countLines(before, 0, from), label);
}

}  // namespace

std::string unifiedDiff(std::string_view before,
                        const std::vector<Splice>& splices,
                        std::string_view label) {
  if (splices.empty()) return std::string();
  // From the start of the first line touched to the end of the last.
  const size_t first = splices.front().begin;
  const size_t newline = first == 0 ? npos : before.rfind('\n', first - 1);
  const size_t spanBegin = newline == npos ? 0 : newline + 1;
  const size_t last = std::min(splices.back().end, before.size());
  const size_t lineEnd = before.find('\n', last);
  const size_t spanEnd = lineEnd == npos ? before.size() : lineEnd + 1;
  std::string middle;
  appendSpliced(before, spanBegin, spanEnd, splices.data(),
                splices.data() + splices.size(), middle);
  return diffSpan(before, spanBegin, spanEnd, middle, label);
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
