#include "slice_reader.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "attributes.h"
#include "xml_chars.h"

namespace tagsplice {
namespace {

constexpr size_t npos = std::string_view::npos;

// A slice lexer's depth: deep enough that no slice closes it to nothing,
// so the rules of what stands around the document element never apply
// inside a slice (the reader goes on with one lexer where the document
// element ends).
constexpr size_t kDeep = size_t{1} << 40;

// The most a packed token holds: longer tokens and names are read by the
// one lexer.
constexpr size_t kLongest = 0xFFFFFFFFu;
constexpr size_t kLongestName = 0x0FFFFFFFu;

// One token of a slice in twelve bytes, its offsets from the slice's start.
struct PackedToken {
  uint32_t begin;
  uint32_t length;
  uint32_t name;  // the name's length << 4 | the kind << 1 | self-closing
};

// How far past its end a slice's lexer may read: a token that runs on
// further (a long comment or CDATA section, or what a cut in the wrong
// place takes for one) makes it fail, and the one lexer reads that token.
// It bounds what a slice costs whatever the document holds. (A text ends
// at the '<' of the next cut at the latest.)
size_t viewOf(size_t limit, size_t sliceSize, size_t size) {
  const size_t margin = 2 * sliceSize + (size_t{64} << 10);
  return size - limit <= margin ? size : limit + margin;
}

// How many tokens ahead the tags the walk will read are fetched.
constexpr size_t kAhead = 16;

inline void prefetch(const char* at) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(at);
#else
  (void)at;
#endif
}

// Whether a '<' at `at` may start a tag: a name's first byte or '/' follows.
bool startsTag(std::string_view text, size_t at) {
  if (at + 1 >= text.size()) return false;
  const char c = text[at + 1];
  return c == '/' || kXmlBytes.nameStart[byteOf(c)];
}

// The first '<' from `from` on that may start a tag, or npos.
size_t nextCut(std::string_view text, size_t from) {
  while (from < text.size()) {
    const void* hit = std::memchr(text.data() + from, '<', text.size() - from);
    if (hit == nullptr) return npos;
    const size_t at =
        static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    if (startsTag(text, at)) return at;
    from = at + 1;
  }
  return npos;
}

// How an opening tag stands to one attribute test.
enum class Verdict { kHolds, kFails, kUndecided };

// Whether the opening tag at `tagStart` meets test `t`: undecided where the
// value is not written as it reads (a reference, a blank XML reads as a
// space), which only the walk decides.
Verdict meets(std::string_view text, size_t tagStart, const TagTest& t) {
  AttributeValue value;
  if (!findStrictAttribute(text, tagStart, t.attribute, value)) {
    return Verdict::kFails;
  }
  if (t.exists) return Verdict::kHolds;
  const std::string_view raw =
      text.substr(value.begin, value.end - value.begin);
  for (const char c : raw) {
    if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
      return Verdict::kUndecided;
    }
  }
  return (raw == t.value) != t.negated ? Verdict::kHolds : Verdict::kFails;
}

// Whether the walk must see the opening tag at `tagStart`: it meets every
// test of some entry of `when`, or some test is undecided (the walk then
// decides, and counts what it cannot compare).
bool meetsOne(std::string_view text, size_t tagStart,
              const std::vector<std::vector<TagTest>>& when) {
  for (const std::vector<TagTest>& tests : when) {
    bool all = true;
    for (const TagTest& t : tests) {
      const Verdict verdict = meets(text, tagStart, t);
      if (verdict == Verdict::kUndecided) return true;
      all = all && verdict == Verdict::kHolds;
    }
    if (all) return true;
  }
  return false;
}

}  // namespace

struct SlicedReader::Slice {
  enum class End {
    kBoundary,     // the last token ends at `boundary`, at or past the limit
    kDocumentEnd,  // the document ended
    kFailed,       // malformed markup: `error`
    kRefused,      // the token at `boundary` is the one lexer's to read
  };
  size_t number = npos;  // the slice the slot holds, once read
  size_t begin = 0;
  size_t limit = 0;
  std::vector<PackedToken> tokens;
  End end = End::kBoundary;
  size_t boundary = 0;
  Outcome error;
};

struct SlicedReader::Workers {
  std::mutex mutex;
  std::condition_variable read;  // a slice has been read
  std::condition_variable free;  // a slot is free, or the work is cancelled
  std::vector<Slice> slots;
  std::vector<size_t> cuts;  // slice k: cuts[k] to cuts[k + 1]
  size_t next = 0;           // the next slice to read
  size_t consumed = 0;       // slices handed on and done with
  bool cancel = false;
  std::vector<std::thread> threads;

  size_t slices() const { return cuts.size() - 1; }
};

size_t workerThreads(const SliceOptions& options) {
  if (options.threads != SliceOptions::kAutomatic) return options.threads;
  const size_t cores = std::thread::hardware_concurrency();
  return cores < 4 ? 0 : std::min<size_t>(cores - 1, 6);
}

bool readsInSlices(size_t size, const SliceOptions& options) {
  return workerThreads(options) > 0 && size >= options.minimumSize &&
         options.sliceSize > 0;
}

SlicedReader::SlicedReader(std::string_view document,
                           const SliceOptions& options)
    : text_(document),
      options_(options),
      serial_(document, 0, LexRules::kDocument),
      handover_(document, 0, LexRules::kDocument) {
  options_.threads = workerThreads(options);
  if (options_.keep != nullptr) {
    for (const KeptName& kept : *options_.keep) {
      if (!kept.name.empty()) keptFirst_[byteOf(kept.name[0])] = true;
    }
  }
  if (options_.threads == 0 || document.size() < options_.minimumSize ||
      options_.sliceSize == 0) {
    mode_ = Mode::kSerial;
  }
}

SlicedReader::~SlicedReader() { stop(); }

const Outcome& SlicedReader::error() const {
  return mode_ == Mode::kFailed ? failure_ : serial_.error();
}

// Cuts what follows the document element's opening tag into slices and
// sets the workers on them; with fewer than two slices, or no thread to be
// had, the one lexer reads on.
void SlicedReader::startSlices() {
  auto workers = std::make_unique<Workers>();
  const size_t from = serial_.at_;
  workers->cuts.push_back(from);
  size_t at = from;
  while (text_.size() - at > options_.sliceSize) {
    at = nextCut(text_, at + options_.sliceSize);
    if (at == npos) break;
    workers->cuts.push_back(at);
  }
  workers->cuts.push_back(text_.size());
  if (workers->slices() < 2) {
    mode_ = Mode::kSerial;
    return;
  }
  workers->slots.resize(2 * options_.threads);
  handover_ = serial_;
  workers_ = std::move(workers);
  for (size_t k = 0; k < options_.threads; ++k) {
    try {
      workers_->threads.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error&) {
      break;  // as many as the system gives
    }
  }
  if (workers_->threads.empty()) {
    workers_.reset();
    mode_ = Mode::kSerial;
    return;
  }
  mode_ = Mode::kSliced;
  depth_ = serial_.depth_;
  lowest_ = depth_;
  current_ = 0;
  index_ = 0;
  slice_ = &waitFor(0);
}

// Reads slice `number` into `slice` with a lexer set at its start as the
// one lexer stood inside the document element's opening tag.
void SlicedReader::readSlice(size_t number, Slice& slice) const {
  MarkupLexer lexer = handover_;
  slice.begin = workers_->cuts[number];
  slice.limit = workers_->cuts[number + 1];
  slice.tokens.clear();
  slice.error = Outcome::success();
  const size_t view = viewOf(slice.limit, options_.sliceSize, text_.size());
  const bool cut = view < text_.size();  // the lexer sees less than all
  lexer.text_ = text_.substr(0, view);
  lexer.at_ = slice.begin;
  lexer.depth_ = kDeep;
  lexer.refusePrefixes_ = true;
  // With names to keep: the elements open in the slice, each with where
  // its opening tag stands among the slice's tokens and whether it or
  // something inside it is kept.
  struct Open {
    size_t token;
    bool kept;
  };
  std::vector<Open> open;
  const std::vector<KeptName>* keep = options_.keep;
  auto kept = [this, keep](const MarkupToken& tag) {
    if (!keptFirst_[byteOf(tag.name[0])]) return false;
    for (const KeptName& k : *keep) {
      if (k.name.size() == tag.name.size() && k.name == tag.name &&
          (k.always || meetsOne(text_, tag.begin, k.when))) {
        return true;
      }
    }
    return false;
  };
  MarkupToken token;
  while (lexer.at_ < slice.limit) {
    const size_t start = lexer.at_;
    if (!lexer.next(token)) {
      if (lexer.refused_) {
        slice.end = Slice::End::kRefused;
        slice.boundary = start;
      } else if (cut) {
        // It may have failed only for what it does not see.
        slice.end = Slice::End::kRefused;
        slice.boundary = start;
      } else if (!lexer.error().ok()) {
        slice.end = Slice::End::kFailed;
        slice.error = lexer.error();
      } else {
        slice.end = Slice::End::kDocumentEnd;
      }
      return;
    }
    if (token.end - token.begin > kLongest ||
        token.begin - slice.begin > kLongest ||
        token.name.size() > kLongestName) {
      slice.end = Slice::End::kRefused;
      slice.boundary = token.begin;
      return;
    }
    if (keep != nullptr) {
      if (token.kind == MarkupKind::kStartTag) {
        const bool wanted = kept(token);
        if (token.selfClosing) {
          if (!wanted) continue;
          if (!open.empty()) open.back().kept = true;
        } else {
          open.push_back({slice.tokens.size(), wanted});
        }
      } else if (token.kind == MarkupKind::kEndTag) {
        if (!open.empty()) {
          const PackedToken& start = slice.tokens[open.back().token];
          const std::string_view name =
              text_.substr(slice.begin + start.begin + 1, start.name >> 4);
          // A closing tag that matches no open element is handed on as it
          // is: the walk says what is wrong.
          if (name == token.name) {
            const Open closed = open.back();
            open.pop_back();
            if (!closed.kept) {
              slice.tokens.resize(closed.token);
              continue;
            }
            if (!open.empty()) open.back().kept = true;
          } else {
            for (Open& o : open) o.kept = true;
          }
        }
      } else {
        continue;
      }
    }
    slice.tokens.push_back(
        {static_cast<uint32_t>(token.begin - slice.begin),
         static_cast<uint32_t>(token.end - token.begin),
         static_cast<uint32_t>(token.name.size() << 4 |
                               static_cast<uint32_t>(token.kind) << 1 |
                               (token.selfClosing ? 1u : 0u))});
  }
  slice.end = Slice::End::kBoundary;
  slice.boundary = lexer.at_;
}

// Takes the next slice while a slot is free for it, until none is left or
// the work is cancelled.
void SlicedReader::workerLoop() {
  Workers& w = *workers_;
  std::unique_lock<std::mutex> lock(w.mutex);
  while (true) {
    w.free.wait(lock, [&w] {
      return w.cancel || w.next >= w.slices() ||
             w.next < w.consumed + w.slots.size();
    });
    if (w.cancel || w.next >= w.slices()) return;
    const size_t number = w.next++;
    Slice& slot = w.slots[number % w.slots.size()];
    lock.unlock();
    readSlice(number, slot);
    lock.lock();
    slot.number = number;
    w.read.notify_all();
  }
}

const SlicedReader::Slice& SlicedReader::waitFor(size_t number) {
  Workers& w = *workers_;
  Slice& slot = w.slots[number % w.slots.size()];
  std::unique_lock<std::mutex> lock(w.mutex);
  w.read.wait(lock, [&slot, number] { return slot.number == number; });
  return slot;
}

void SlicedReader::release(size_t number) {
  Workers& w = *workers_;
  std::lock_guard<std::mutex> lock(w.mutex);
  w.slots[number % w.slots.size()].number = npos;
  w.consumed = number + 1;
  w.free.notify_all();
}

void SlicedReader::stop() {
  if (!workers_) return;
  {
    std::lock_guard<std::mutex> lock(workers_->mutex);
    workers_->cancel = true;
    workers_->free.notify_all();
  }
  for (std::thread& thread : workers_->threads) thread.join();
  workers_.reset();
  slice_ = nullptr;
}

// The one lexer reads on from `at` (a token's start) with `depth` elements
// open: it stands as it did when the slices took over, less the namespace
// declarations of the elements closed since.
void SlicedReader::bridge(size_t at, size_t depth) {
  serial_.at_ = at;
  serial_.depth_ = lowest_;
  serial_.leavePrefixes();
  serial_.depth_ = depth;
  serial_.done_ = false;
  release(current_);
  ++current_;
  slice_ = nullptr;
  mode_ = Mode::kBridging;
}

// After a token of the one lexer: the slices it has read past go unused;
// where it stands exactly at the next one's start, that slice takes over.
void SlicedReader::resumeSlices() {
  Workers& w = *workers_;
  if (serial_.depth_ == 0) {
    // The document element has ended: what follows is no slice's.
    stop();
    mode_ = Mode::kSerial;
    return;
  }
  while (current_ < w.slices() && w.cuts[current_] < serial_.at_) {
    waitFor(current_);
    release(current_);
    ++current_;
  }
  if (current_ >= w.slices()) {
    stop();
    mode_ = Mode::kSerial;
    return;
  }
  if (w.cuts[current_] != serial_.at_) return;
  depth_ = serial_.depth_;
  lowest_ = depth_;
  index_ = 0;
  slice_ = &waitFor(current_);
  mode_ = Mode::kSliced;
}

bool SlicedReader::next(MarkupToken& token) {
  switch (mode_) {
    case Mode::kSerial:
      return serial_.next(token);
    case Mode::kFailed:
      return false;
    case Mode::kPrologue:
      if (!serial_.next(token)) return false;
      if (token.kind == MarkupKind::kStartTag && !token.selfClosing &&
          serial_.depth_ == 1) {
        startSlices();
      }
      return true;
    case Mode::kBridging:
      if (!serial_.next(token)) {
        stop();
        mode_ = Mode::kSerial;
        return false;
      }
      resumeSlices();
      return true;
    case Mode::kSliced:
      break;
  }
  while (true) {
    const Slice& slice = *slice_;
    if (index_ < slice.tokens.size()) {
      // The walk reads the tags it is handed (their names, and attributes
      // where it has conditions): fetched ahead, they are in the cache by
      // then rather than read from memory one by one.
      if (index_ + kAhead < slice.tokens.size()) {
        prefetch(text_.data() + slice.begin +
                 slice.tokens[index_ + kAhead].begin);
      }
      const PackedToken& packed = slice.tokens[index_++];
      token.kind = static_cast<MarkupKind>((packed.name >> 1) & 7);
      token.begin = slice.begin + packed.begin;
      token.end = token.begin + packed.length;
      token.selfClosing = (packed.name & 1) != 0;
      const size_t name = packed.name >> 4;
      if (token.kind == MarkupKind::kStartTag) {
        token.name = text_.substr(token.begin + 1, name);
        if (!token.selfClosing) ++depth_;
      } else if (token.kind == MarkupKind::kEndTag) {
        token.name = text_.substr(token.begin + 2, name);
        lowest_ = std::min(lowest_, --depth_);
        // The document element has ended: the one lexer reads the rest.
        if (depth_ == 0) {
          bridge(token.end, 0);
          resumeSlices();
        }
      } else {
        token.name = std::string_view();
      }
      return true;
    }
    // The slice is handed on: what ended it decides what comes next. A
    // slice that ends where the next begins hands over to it; any other
    // end hands over to the one lexer, until it meets a slice's start.
    const bool last = current_ + 1 == workers_->slices();
    const size_t boundary = slice.boundary;
    switch (slice.end) {
      case Slice::End::kFailed:
        failure_ = slice.error;
        stop();
        mode_ = Mode::kFailed;
        return false;
      case Slice::End::kRefused:
        bridge(boundary, depth_);
        return next(token);
      case Slice::End::kDocumentEnd:
        bridge(text_.size(), depth_);
        return next(token);
      case Slice::End::kBoundary:
        if (last || boundary != workers_->cuts[current_ + 1]) {
          bridge(boundary, depth_);
          return next(token);
        }
        break;
    }
    ++taken_;
    release(current_);
    ++current_;
    index_ = 0;
    slice_ = &waitFor(current_);
  }
}

}  // namespace tagsplice
