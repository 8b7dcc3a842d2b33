#include "strict_walk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "markup_lexer.h"
#include "namespaces.h"
#include "side_by_side.h"
#include "slice_reader.h"
#include "tag_search.h"
#include "tags_needed.h"

// The per-token step of the walk stays in the loops that call it.
#if defined(__GNUC__) || defined(__clang__)
#define TAGSPLICE_INLINE inline __attribute__((always_inline))
#define TAGSPLICE_NOINLINE __attribute__((noinline))
#else
#define TAGSPLICE_INLINE inline
#define TAGSPLICE_NOINLINE
#endif

namespace tagsplice {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// An element that matches one step by its name and place. Whether it is
// selected is decided once every element it depends on has closed:
//   selected = its own conditions hold, and (for a step after the first) the
//              element of the step before it is selected: its parent's
//              candidate for "/", any of its ancestors' candidates for "//".
struct Candidate {
  uint32_t step = 0;
  uint32_t depth = 0;  // its element's depth (1: the document element)
  // "/": the parent's candidate of the step before; "//": the nearest
  // ancestor's candidate of the step before (the others are found through
  // `outer`).
  uint32_t above = kNone;
  // The nearest ancestor's candidate of the same step, when the next step
  // is "//" (it too stands above what this one's descendants match).
  uint32_t outer = kNone;
  uint32_t refs = 0;  // candidates that name this one as above or outer
  uint64_t holds = 0;  // the conditions found to hold, one bit each
  bool open = true;
  bool passed = false;  // closed with every condition holding
  bool pending = false;  // the last so far for a [last()]: kept until known
  bool target = false;  // a final-step match waiting for its verdict
};

struct Frame {
  std::string_view name;
  size_t openBegin = 0;
  size_t openEnd = 0;
  uint32_t candidates = 0;  // its own: this many from `firstCandidate` on
  uint32_t firstCandidate = 0;
  uint32_t watchers = 0;  // looking at its children, from this index on
  uint32_t accumulators = 0;
  uint32_t counters = kNone;  // position counts among its children
  uint32_t scopeMark = 0;     // the namespace declarations before its own
};

// A condition "[c/d...=V]" of a candidate, looking for child `depth` of its
// child path among the children of the frame it lives on.
struct Watcher {
  uint32_t candidate;
  uint32_t predicate;
  uint32_t depth;
};

// The text of one element compared with a condition's value: the text from
// `start` (in the walk's count of text bytes) to the element's end.
struct Accumulator {
  uint32_t candidate;
  uint32_t predicate;
  uint32_t group;
  size_t start;
  size_t uncomparable;   // the walk's count of such chunks when it opened
  bool unknown = false;  // it held what cannot be decoded while comparable
};

// One value condition's value, matched against the text as it arrives by
// one automaton shared by all its open elements: `state` is the longest
// prefix of the value the text ends with, so an element whose text so far
// is a prefix of the value is one of the chain state, fail[state], ...
struct ValueGroup {
  std::string_view value;
  std::vector<uint32_t> fail;  // fail[n]: the longest proper border of n bytes
  size_t state = 0;
  size_t latest = 0;  // the start of the last element opened
  uint32_t open = 0;  // its elements open
};

class Walker {
 public:
  Walker(std::string_view document, const StrictPath& path,
         StrictResult& result)
      : document_(document), path_(path), result_(result) {
    stepStacks_.resize(path.steps.size());
    namespaces_ = isBound(path.attribute);
    for (const StrictStep& step : path.steps) {
      namespaces_ = namespaces_ || isBound(step.name);
      for (const Predicate& p : step.predicates) {
        namespaces_ = namespaces_ || isBound(p.attribute);
        for (const std::string& child : p.children) {
          namespaces_ = namespaces_ || isBound(child);
        }
      }
      if (step.anyName() || isBound(step.name)) {
        std::fill(std::begin(firstBytes_), std::end(firstBytes_), true);
      } else {
        firstBytes_[static_cast<unsigned char>(step.name[0])] = true;
      }
    }
    while (fixedSteps_ < path.steps.size() &&
           !path.steps[fixedSteps_].anyDepth) {
      ++fixedSteps_;
    }
    // A position [N] after nothing but attribute conditions is decided as
    // its element opens (they are, by its opening tag), so an element in
    // the wrong place stands for nothing below it either.
    countedAtOpen_.assign(path.steps.size(), 0);
    for (size_t j = 0; j < path.steps.size(); ++j) {
      const std::vector<Predicate>& predicates = path.steps[j].predicates;
      for (size_t k = 0; k < predicates.size() && k < 64; ++k) {
        const Predicate& p = predicates[k];
        if (p.kind == Predicate::Kind::kPosition) {
          if (!p.last) countedAtOpen_[j] |= uint64_t{1} << k;
          break;
        }
        if (!p.children.empty() || p.attribute.empty()) break;
      }
    }
    slotBase_.resize(path.steps.size());
    groupBase_.resize(path.steps.size());
    for (size_t j = 0; j < path.steps.size(); ++j) {
      slotBase_[j] = slots_;
      groupBase_[j] = static_cast<uint32_t>(groups_.size());
      for (const Predicate& p : path.steps[j].predicates) {
        if (p.kind == Predicate::Kind::kPosition) {
          ++slots_;
          lastSlots_.push_back(p.last);
        }
        limit_ = std::max(limit_, p.value.size() + 1);
        groups_.push_back(ValueGroup());
        groups_.back().value = p.value;
        if (p.kind == Predicate::Kind::kValue && p.attribute.empty()) {
          groups_.back().fail = bordersOf(p.value);
          textGroups_.push_back(static_cast<uint32_t>(groups_.size() - 1));
        }
      }
    }
  }

  Outcome run(const SliceOptions& slicing) {
    start();
    std::vector<KeptName> keep;
    SliceOptions options = slicing;
    if (tagsNeeded(path_, keep)) options.keep = &keep;
    SlicedReader lexer(document_, options);
    MarkupToken token;
    Outcome failure;
    while (lexer.next(token)) {
      if (!take(token, failure)) return failure;
    }
    if (!lexer.error().ok()) return lexer.error();
    return finish();
  }

  void start() { frames_.push_back(Frame()); }

  // Takes the next token of the document. False, with `failure` saying
  // why, for a closing tag that closes no open element or another one.
  TAGSPLICE_INLINE bool take(const MarkupToken& token, Outcome& failure) {
    switch (token.kind) {
      case MarkupKind::kStartTag:
        open(token);
        if (token.selfClosing) close(token.end, token.end);
        break;
      case MarkupKind::kEndTag: {
        const Frame& top = frames_.back();
        if (frames_.size() == 1) {
          failure =
              Outcome::element(Reason::kStrayClose, std::string(token.name));
          failure.at.offset = token.begin;
          return false;
        }
        if (top.name.size() != token.name.size() ||
            std::memcmp(top.name.data(), token.name.data(), top.name.size()) !=
                0) {
          failure =
              Outcome::element(Reason::kMismatchedClose,
                               std::string(token.name), std::string(top.name));
          failure.at.offset = token.begin;
          failure.from.offset = top.openBegin;
          return false;
        }
        close(token.begin, token.end);
        break;
      }
      case MarkupKind::kText:
        // Under a DOCTYPE every open comparison watches for an entity.
        if (!accumulators_.empty() && (doctype_ || comparing())) {
          scratch_.clear();
          const bool decoded = appendDecoded(
              document_.substr(token.begin, token.end - token.begin), false,
              doctype_ ? std::string::npos : limit_, scratch_);
          text(scratch_, decoded);
        }
        break;
      case MarkupKind::kCData:
        if (!accumulators_.empty() && comparing()) {
          scratch_.clear();
          appendLineEnds(
              document_.substr(token.begin + 9, token.end - token.begin - 12),
              limit_, scratch_);
          text(scratch_, true);
        }
        break;
      case MarkupKind::kDoctype:
        doctype_ = true;
        break;
      default:
        break;
    }
    return true;
  }

  // After the last token: every element must have closed; then the
  // verdicts.
  Outcome finish() {
    if (frames_.size() > 1) {
      Outcome outcome =
          Outcome::element(Reason::kUnclosed, std::string(frames_.back().name));
      outcome.at.offset = frames_.back().openBegin;
      return outcome;
    }
    // Every element has closed: decide, in the order they were made (what
    // a candidate depends on was made before it).
    std::vector<uint8_t> selected(candidates_.size(), 0);
    std::vector<uint8_t> some(candidates_.size(), 0);  // it or an outer one
    for (size_t i = 0; i < candidates_.size(); ++i) {
      const Candidate& c = candidates_[i];
      bool sel = c.passed;
      if (sel && c.step > 0) {
        sel = path_.steps[c.step].anyDepth ? some[c.above] : selected[c.above];
      }
      selected[i] = sel;
      some[i] = sel || (c.outer != kNone && some[c.outer]);
    }
    std::vector<size_t> chosen;
    for (size_t k = 0; k < targets_.size(); ++k) {
      if (selected[targetOf_[k]]) chosen.push_back(k);
    }
    std::sort(chosen.begin(), chosen.end(), [this](size_t a, size_t b) {
      return targets_[a].openBegin < targets_[b].openBegin;
    });
    result_.targets.clear();
    result_.targets.reserve(chosen.size());
    for (size_t k : chosen) result_.targets.push_back(targets_[k]);
    return Outcome::success();
  }

 private:
  const Predicate& predicate(uint32_t candidate, uint32_t k) const {
    return path_.steps[candidates_[candidate].step].predicates[k];
  }

  // Whether element (or attribute) `name` passes `test`: "*", the name as
  // written, or "{URI}local" for a name in that namespace.
  TAGSPLICE_INLINE bool nameMatches(std::string_view test,
                                     std::string_view name,
                                     bool attribute = false) const {
    // Most tests are a name as written ("{" and "*" stand in no name).
    if (test == name) return true;
    if (test.empty() || (test[0] != '{' && test.back() != '*')) return false;
    return specialNameMatches(test, name, attribute);
  }

  bool specialNameMatches(std::string_view test, std::string_view name,
                          bool attribute) const {
    if (test == "*") return true;
    if (!isBound(test)) {
      if (test.size() > 2 && test.substr(test.size() - 2) == ":*") {
        return name.size() > test.size() - 1 &&
               name.substr(0, test.size() - 1) ==
                   test.substr(0, test.size() - 1);
      }
      return test == name;
    }
    const size_t close = test.find('}');
    const size_t colon = name.find(':');
    const std::string_view local =
        colon == std::string_view::npos ? name : name.substr(colon + 1);
    const std::string_view wanted = test.substr(close + 1);
    if (wanted != "*" && local != wanted) return false;
    const std::string_view prefix = colon == std::string_view::npos
                                        ? std::string_view()
                                        : name.substr(0, colon);
    if (attribute && prefix.empty()) return false;  // in no namespace
    return namespaceOf(prefix) == test.substr(1, close - 1);
  }

  // The namespace `prefix` ("" for the default) stands for where the walk is.
  std::string_view namespaceOf(std::string_view prefix) const {
    if (prefix == "xml") return kXmlNamespace;
    const auto found = innermost_.find(prefix);
    if (found == innermost_.end()) return std::string_view();
    return scope_[found->second].uri;
  }

  // Finds attribute `name` (as written, or bound) in the tag at `tagStart`
  // (well-formed: the lexer has read it).
  bool lookUp(size_t tagStart, std::string_view name,
              AttributeValue& value) const {
    if (!isBound(name)) {
      return findStrictAttribute(document_, tagStart, name, value);
    }
    return lookUpBound(tagStart, name, value);
  }

  // lookUp for a name bound to a namespace ("{URI}local"), kept out of the
  // per-token loop that inlines lookUp.
  TAGSPLICE_NOINLINE bool lookUpBound(size_t tagStart, std::string_view name,
                                      AttributeValue& value) const {
    bool found = false;
    forEachAttribute(document_, tagStart, [&](const TagAttribute& attribute) {
      const std::string_view written = document_.substr(
          attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
      if (!nameMatches(name, written, true)) return true;
      value.begin = attribute.valueBegin;
      value.end = attribute.valueEnd;
      value.quote = attribute.quote;
      found = true;
      return false;
    });
    return found;
  }

  // Takes in the namespace declarations of the opening tag at `tagStart`.
  void declare(size_t tagStart) {
    for (const auto& declared : declarationsIn(document_, tagStart)) {
      const auto placed = innermost_.emplace(declared.first, 0);
      const uint32_t shadowed = placed.second ? kNone : placed.first->second;
      placed.first->second = static_cast<uint32_t>(scope_.size());
      scope_.push_back({declared.first, declared.second, shadowed});
    }
  }

  // Drops the declarations from `mark` on (those of the elements closed).
  void undeclare(uint32_t mark) {
    while (scope_.size() > mark) {
      const Declaration& last = scope_.back();
      if (last.shadowed == kNone) {
        innermost_.erase(last.prefix);
      } else {
        innermost_[last.prefix] = last.shadowed;
      }
      scope_.pop_back();
    }
  }

  // Whether the opening tag at `tagStart` has the attribute `p` looks at
  // (with its value, for a value condition).
  bool attributeHolds(size_t tagStart, const Predicate& p) {
    AttributeValue value;
    if (!lookUp(tagStart, p.attribute, value)) return false;
    if (p.kind == Predicate::Kind::kExists) return true;
    // Most values read as written: no reference, no blank XML reads as
    // another.
    const std::string_view raw =
        document_.substr(value.begin, value.end - value.begin);
    bool asWritten = true;
    for (const char c : raw) {
      asWritten = asWritten && c != '&' && c != '\t' && c != '\n' && c != '\r';
    }
    if (asWritten) return (raw == p.value) != p.negated;
    scratch_.clear();
    // A value holding an entity of the document's own DTD is not compared.
    if (!appendDecoded(document_.substr(value.begin, value.end - value.begin),
                       true, doctype_ ? std::string::npos : p.value.size() + 1,
                       scratch_)) {
      ++result_.unknownValues;
      return false;
    }
    return (scratch_ == p.value) != p.negated;
  }

  TAGSPLICE_INLINE void addAccumulator(uint32_t candidate, uint32_t k) {
    const uint32_t g = groupBase_[candidates_[candidate].step] + k;
    ValueGroup& group = groups_[g];
    if (group.open++ == 0) group.state = 0;
    group.latest = textSeen_;
    const Accumulator a{candidate, k, g, textSeen_, uncomparable_};
    accumulators_.push_back(a);
  }

  // Ends accumulator `a`, whose element closes: whether its text, all of
  // it, is the value; `unknown` set if it held what cannot be decoded.
  bool endAccumulator(const Accumulator& a, bool& unknown) {
    ValueGroup& group = groups_[a.group];
    unknown = a.unknown || a.uncomparable != uncomparable_;
    const bool equal = !unknown && textSeen_ - a.start == group.value.size() &&
                       group.state == group.value.size();
    --group.open;
    return equal;
  }

  // The border table of `value`: fail[n] is the longest proper prefix of
  // its first n bytes that also ends them.
  static std::vector<uint32_t> bordersOf(std::string_view value) {
    std::vector<uint32_t> fail(value.size() + 1, 0);
    for (size_t n = 1, k = 0; n < value.size(); ++n) {
      while (k > 0 && value[n] != value[k]) k = fail[k];
      if (value[n] == value[k]) ++k;
      fail[n + 1] = static_cast<uint32_t>(k);
    }
    return fail;
  }

  // Whether some open element's text so far is a prefix of its value.
  bool comparing() const {
    for (uint32_t g : textGroups_) {
      const ValueGroup& group = groups_[g];
      if (group.open != 0 && (group.state > 0 || group.latest == textSeen_)) {
        return true;
      }
    }
    return false;
  }

  // Marks unknown the open elements of `g` whose text so far is a prefix of
  // its value (those of the chain of its state).
  void markUnknown(uint32_t g) {
    const ValueGroup& group = groups_[g];
    for (size_t n = group.state;; n = group.fail[n]) {
      auto it = std::lower_bound(
          accumulators_.begin(), accumulators_.end(), textSeen_ - n,
          [](const Accumulator& a, size_t at) { return a.start < at; });
      for (; it != accumulators_.end() && it->start == textSeen_ - n; ++it) {
        if (it->group == g) it->unknown = true;
      }
      if (n == 0) break;
    }
  }

  // Feeds `chunk` (text as XML reads it, cut at limit_ bytes without a
  // DOCTYPE) to every comparison under way; `comparable` false: it holds
  // what the tool cannot decode, which makes unknown every element open
  // under a DOCTYPE (a comparison already lost included), else those whose
  // text so far is a prefix of their value.
  void text(std::string_view chunk, bool comparable) {
    if (chunk.empty() && comparable) return;
    if (!comparable && doctype_) ++uncomparable_;
    for (uint32_t g : textGroups_) {
      ValueGroup& group = groups_[g];
      if (group.open == 0) continue;
      if (!comparable && !doctype_) markUnknown(g);
      if (!comparable || chunk.size() >= limit_) {
        group.state = 0;  // longer than any value: no element's text is one
        continue;
      }
      if (group.state == 0 && group.latest != textSeen_) continue;  // none
      const std::string_view value = group.value;
      size_t k = group.state;
      for (const char c : chunk) {
        if (k == value.size()) k = group.fail[k];
        while (k > 0 && value[k] != c) k = group.fail[k];
        if (k < value.size() && value[k] == c) ++k;
      }
      group.state = k;
    }
    textSeen_ += chunk.size();
  }

  TAGSPLICE_INLINE void open(const MarkupToken& token) {
    const uint32_t depth = static_cast<uint32_t>(frames_.size());
    Frame frame;
    frame.name = token.name;
    frame.openBegin = token.begin;
    frame.openEnd = token.end;
    frame.firstCandidate = static_cast<uint32_t>(candidates_.size());
    frame.watchers = static_cast<uint32_t>(watchers_.size());
    frame.accumulators = static_cast<uint32_t>(accumulators_.size());
    frame.scopeMark = static_cast<uint32_t>(scope_.size());
    if (namespaces_) declare(token.begin);

    watchFromAbove(token, frame);

    // The steps this element may stand for: decided for all before any of
    // its own candidates counts as an element above it.
    if (!firstBytes_[static_cast<unsigned char>(token.name[0])]) {
      frames_.push_back(frame);
      return;
    }
    findSteps(token.name, depth);
    for (const auto& match : matches_) {
      addCandidate(token, depth, match.first, match.second, frame);
    }
    frames_.push_back(frame);
  }

  // The conditions of the elements above that look at the element `token`
  // opens (a child path of theirs): followed one level, or decided.
  TAGSPLICE_INLINE void watchFromAbove(const MarkupToken& token,
                                       const Frame& frame) {
    const uint32_t parentWatchers = frames_.back().watchers;
    for (uint32_t k = parentWatchers; k < frame.watchers; ++k) {
      const Watcher w = watchers_[k];
      const Predicate& p = predicate(w.candidate, w.predicate);
      if (candidates_[w.candidate].holds & (uint64_t{1} << w.predicate)) {
        continue;
      }
      if (!nameMatches(p.children[w.depth], token.name)) continue;
      if (w.depth + 1 < p.children.size()) {
        watchers_.push_back({w.candidate, w.predicate, w.depth + 1});
      } else if (!p.attribute.empty()) {
        if (attributeHolds(token.begin, p)) {
          candidates_[w.candidate].holds |= uint64_t{1} << w.predicate;
        }
      } else if (p.kind == Predicate::Kind::kExists) {
        candidates_[w.candidate].holds |= uint64_t{1} << w.predicate;
      } else {
        addAccumulator(w.candidate, w.predicate);
      }
    }
  }

  // Fills matches_ with each step an element `name` at `depth` may stand
  // for, and the candidate above it.
  TAGSPLICE_INLINE void findSteps(std::string_view name, uint32_t depth) {
    matches_.clear();
    // A step of the leading run of "/" steps stands only at its own depth:
    // of those, only one is looked at; then every step after the run.
    for (size_t j = depth - 1 < fixedSteps_ ? depth - 1 : fixedSteps_;
         j < path_.steps.size(); j = j < fixedSteps_ ? fixedSteps_ : j + 1) {
      const StrictStep& step = path_.steps[j];
      if (!nameMatches(step.name, name)) continue;
      uint32_t above = kNone;
      if (j == 0) {
        if (!step.anyDepth && depth != 1) continue;
      } else {
        const std::vector<uint32_t>& stack = stepStacks_[j - 1];
        if (stack.empty()) continue;
        above = stack.back();
        if (!step.anyDepth && candidates_[above].depth + 1 != depth) continue;
      }
      matches_.push_back({static_cast<uint32_t>(j), above});
    }
  }

  // Makes the element `token` opens at `depth` a candidate of step `j`
  // (below the candidate `above`) unless an attribute condition already
  // fails, and sets up what decides its other conditions.
  TAGSPLICE_INLINE void addCandidate(const MarkupToken& token, uint32_t depth,
                                     uint32_t j, uint32_t above, Frame& frame) {
    const StrictStep& step = path_.steps[j];
    Candidate candidate;
    candidate.step = j;
    candidate.depth = depth;
    candidate.above = above;
    bool dropped = false;
    bool counted = false;  // a position condition comes before
    for (size_t k = 0; k < step.predicates.size(); ++k) {
      const Predicate& p = step.predicates[k];
      if (p.kind == Predicate::Kind::kPosition) {
        if ((countedAtOpen_[j] >> k) & 1) {
          // Every condition before it is decided by now: so is its place.
          if (++counter(frames_.back(), j, k) != p.position) {
            dropped = true;
            break;
          }
          continue;
        }
        counted = true;
      } else if (p.children.empty() && !p.attribute.empty()) {
        if (attributeHolds(token.begin, p)) {
          candidate.holds |= uint64_t{1} << k;
        } else if (!counted) {
          dropped = true;
          break;
        }
      }
    }
    if (dropped) return;
    std::vector<uint32_t>& stack = stepStacks_[j];
    if (j + 1 < path_.steps.size() && path_.steps[j + 1].anyDepth &&
        !stack.empty()) {
      candidate.outer = stack.back();
      ++candidates_[candidate.outer].refs;
    }
    if (candidate.above != kNone) ++candidates_[candidate.above].refs;
    const uint32_t index = static_cast<uint32_t>(candidates_.size());
    candidates_.push_back(candidate);
    ++frame.candidates;
    stack.push_back(index);
    for (size_t k = 0; k < step.predicates.size(); ++k) {
      const Predicate& p = step.predicates[k];
      if (p.kind == Predicate::Kind::kPosition) continue;
      if (!p.children.empty()) {
        watchers_.push_back({index, static_cast<uint32_t>(k), 0});
      } else if (p.self()) {
        addAccumulator(index, static_cast<uint32_t>(k));
      }
    }
  }

  // Drops the candidates at the end that are decided and that nothing
  // waits on.
  void release() {
    while (!candidates_.empty()) {
      const Candidate& c = candidates_.back();
      if (c.open || c.refs != 0 || c.target || c.pending) return;
      if (c.above != kNone) --candidates_[c.above].refs;
      if (c.outer != kNone) --candidates_[c.outer].refs;
      candidates_.pop_back();
    }
  }

  // Ends the top element: `closeBegin` is where its closing tag starts (the
  // end of its opening tag for an empty-element tag), `closeEnd` past it.
  void close(size_t closeBegin, size_t closeEnd) {
    {
      // Most elements stand for no step and hold no condition's text.
      const Frame& top = frames_.back();
      if (top.candidates == 0 && top.counters == kNone &&
          top.accumulators == accumulators_.size() &&
          top.watchers == watchers_.size()) {
        if (namespaces_) undeclare(top.scopeMark);
        frames_.pop_back();
        return;
      }
    }
    const Frame frame = frames_.back();
    settleConditions(frame);
    Frame& parent = frames_[frames_.size() - 2];
    const size_t last = path_.steps.size() - 1;
    for (uint32_t index = frame.firstCandidate;
         index < frame.firstCandidate + frame.candidates; ++index) {
      Candidate& c = candidates_[index];
      const bool pass = passes(index, parent);
      c.open = false;
      c.passed = pass;
      stepStacks_[c.step].pop_back();
      if (!pass || c.step != last) continue;
      c.target = true;
      targets_.push_back(targetOf(frame, closeBegin, closeEnd));
      targetOf_.push_back(index);
    }
    release();
    if (namespaces_) undeclare(frame.scopeMark);
    frames_.pop_back();
  }

  // The element of `frame` closes: the text conditions on it are decided,
  // what watched inside it goes, and the last children of each [last()]
  // below it are known.
  TAGSPLICE_INLINE void settleConditions(const Frame& frame) {
    for (uint32_t k = frame.accumulators; k < accumulators_.size(); ++k) {
      const Accumulator& a = accumulators_[k];
      bool unknown = false;
      const bool equal = endAccumulator(a, unknown);
      result_.unknownValues += unknown;
      const Predicate& p = predicate(a.candidate, a.predicate);
      if (!unknown && equal != p.negated) {
        candidates_[a.candidate].holds |= uint64_t{1} << a.predicate;
      }
    }
    if (accumulators_.size() != frame.accumulators) {
      accumulators_.resize(frame.accumulators);
    }
    if (watchers_.size() != frame.watchers) watchers_.resize(frame.watchers);
    if (frame.counters != kNone) {
      for (size_t slot = 0; slot < slots_; ++slot) {
        const uint32_t held = counters_[frame.counters + slot];
        if (lastSlots_[slot] && held != 0)
          candidates_[held - 1].pending = false;
      }
      counters_.resize(frame.counters);
    }
  }

  // The count kept in `parent` (the frame of the elements counted) for the
  // position condition `k` of step `j`.
  uint32_t& counter(Frame& parent, size_t j, size_t k) {
    if (parent.counters == kNone) {
      parent.counters = static_cast<uint32_t>(counters_.size());
      counters_.resize(counters_.size() + slots_, 0);
    }
    const std::vector<Predicate>& predicates = path_.steps[j].predicates;
    size_t slot = slotBase_[j];
    for (size_t q = 0; q < k; ++q) {
      if (predicates[q].kind == Predicate::Kind::kPosition) ++slot;
    }
    return counters_[parent.counters + slot];
  }

  // Whether the closing candidate `index` meets every condition of its step,
  // its place among its siblings counted in `parent`.
  TAGSPLICE_INLINE bool passes(uint32_t index, Frame& parent) {
    Candidate& c = candidates_[index];
    const StrictStep& step = path_.steps[c.step];
    bool pass = true;
    for (size_t k = 0; k < step.predicates.size() && pass; ++k) {
      const Predicate& p = step.predicates[k];
      if (p.kind != Predicate::Kind::kPosition) {
        pass = (c.holds >> k) & 1;
        continue;
      }
      if ((countedAtOpen_[c.step] >> k) & 1) continue;  // held at its open
      uint32_t& counter = this->counter(parent, c.step, k);
      if (p.last) {
        // The last so far: the one before it is not the last.
        if (counter != 0) {
          candidates_[counter - 1].passed = false;
          candidates_[counter - 1].pending = false;
        }
        counter = index + 1;
        c.pending = true;
      } else {
        pass = ++counter == p.position;
      }
    }
    return pass;
  }

  // The target the element of `frame`, closed by [closeBegin, closeEnd),
  // stands for (with the path's final attribute looked up).
  Target targetOf(const Frame& frame, size_t closeBegin,
                  size_t closeEnd) const {
    Target target;
    target.openBegin = frame.openBegin;
    target.openEnd = frame.openEnd;
    target.name = frame.name;
    target.emptyElement = closeBegin == frame.openEnd &&
                          closeEnd == frame.openEnd &&
                          document_[frame.openEnd - 2] == '/';
    target.documentElement = frames_.size() == 2;
    target.contentBegin = frame.openEnd;
    target.contentEnd = closeBegin;
    target.closeBegin = closeBegin;
    target.closeEnd = closeEnd;
    if (!path_.attribute.empty()) {
      AttributeValue value;
      if (lookUp(frame.openBegin, path_.attribute, value)) {
        target.hasAttribute = true;
        target.valueBegin = value.begin;
        target.valueEnd = value.end;
        target.quote = value.quote;
      }
    }
    return target;
  }

  std::string_view document_;
  const StrictPath& path_;
  StrictResult& result_;
  std::vector<Frame> frames_;
  std::vector<Candidate> candidates_;
  std::vector<std::vector<uint32_t>> stepStacks_;  // open candidates, by step
  std::vector<std::pair<uint32_t, uint32_t>> matches_;  // (step, above)
  std::vector<Watcher> watchers_;
  std::vector<Accumulator> accumulators_;
  std::vector<ValueGroup> groups_;    // one per condition, by step
  std::vector<uint32_t> groupBase_;   // each step's first in groups_
  std::vector<uint32_t> textGroups_;  // those compared with text
  size_t textSeen_ = 0;               // bytes of text compared so far
  size_t uncomparable_ = 0;  // chunks under a DOCTYPE not decoded so far
  std::vector<uint32_t> counters_;
  std::vector<size_t> slotBase_;
  std::vector<uint64_t> countedAtOpen_;  // by step: positions counted at open
  std::vector<bool> lastSlots_;  // each position slot: for a [last()]
  size_t slots_ = 0;
  size_t limit_ = 1;
  size_t fixedSteps_ =
      0;  // the leading steps that are "/": step j at depth j+1
  std::vector<Target> targets_;
  std::vector<uint32_t> targetOf_;  // each target's candidate
  std::string scratch_;
  bool namespaces_ = false;  // the path names some element by namespace
  bool doctype_ = false;     // a DOCTYPE came: entities may stand in values
  // The namespace declarations in scope, innermost last; each names the one
  // of its prefix it shadows.
  struct Declaration {
    std::string_view prefix;
    std::string_view uri;
    uint32_t shadowed;
  };
  std::vector<Declaration> scope_;
  std::unordered_map<std::string_view, uint32_t> innermost_;  // by prefix
  bool firstBytes_[256] = {};  // first bytes of the steps' names
};

}  // namespace

Outcome walkStrict(std::string_view document, const StrictPath& path,
                   StrictResult& result) {
  return walkStrict(document, path, result, SliceOptions());
}

Outcome walkStrict(std::string_view document, const StrictPath& path,
                   StrictResult& result, const SliceOptions& slicing) {
  result = StrictResult();
  Walker walker(document, path, result);
  return walker.run(slicing);
}

namespace {

// walkStrictAll over slices: the walks side by side, each on a thread of
// its own with its share of the workers (one after another where no thread
// is to be had).
Outcome walkEachOverSlices(std::string_view document,
                           const std::vector<StrictPath>& paths,
                           std::vector<StrictResult>& results,
                           const SliceOptions& slicing) {
  SliceOptions each = slicing;
  each.threads = std::max<size_t>(2, workerThreads(slicing) / paths.size());
  std::vector<Outcome> outcomes(paths.size());
  sideBySide(paths.size(), [&](size_t k) {
    outcomes[k] = walkStrict(document, paths[k], results[k], each);
  });
  return outcomes[0];
}

}  // namespace

Outcome walkStrictAll(std::string_view document,
                      const std::vector<StrictPath>& paths,
                      std::vector<StrictResult>& results,
                      const SliceOptions& slicing) {
  results.assign(paths.size(), StrictResult());
  // Over slices, each walk is handed only the tags it needs: one walk per
  // path costs less than one walk that takes every path's tags. A failure
  // is the document's, whatever the path: the first walk's is every walk's.
  if (paths.size() > 1 && readsInSlices(document.size(), slicing)) {
    return walkEachOverSlices(document, paths, results, slicing);
  }
  std::vector<Walker> walkers;
  walkers.reserve(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) {
    walkers.emplace_back(document, paths[k], results[k]);
    walkers.back().start();
  }
  std::vector<KeptName> keep;
  SliceOptions options = slicing;
  bool keepOnly = true;
  for (const StrictPath& path : paths) {
    keepOnly = keepOnly && tagsNeeded(path, keep);
  }
  if (keepOnly) options.keep = &keep;
  SlicedReader lexer(document, options);
  MarkupToken token;
  Outcome failure;
  while (lexer.next(token)) {
    for (Walker& walker : walkers) {
      if (!walker.take(token, failure)) return failure;
    }
  }
  if (!lexer.error().ok()) return lexer.error();
  for (Walker& walker : walkers) {
    Outcome outcome = walker.finish();
    if (!outcome.ok()) return outcome;
  }
  return Outcome::success();
}

namespace {

// The conditions of `step`, as the reason for a miss names them.
std::vector<ConditionFacts> conditionsOf(const StrictStep& step) {
  std::vector<ConditionFacts> conditions;
  for (const Predicate& p : step.predicates) {
    ConditionFacts c;
    switch (p.kind) {
      case Predicate::Kind::kPosition:
        c.kind = p.last ? ConditionFacts::Kind::kLast
                        : ConditionFacts::Kind::kPosition;
        break;
      case Predicate::Kind::kValue:
        c.kind = ConditionFacts::Kind::kValue;
        break;
      default:
        c.kind = ConditionFacts::Kind::kExists;
        break;
    }
    c.position = p.position;
    c.children = p.children;
    c.attribute = p.attribute;
    c.negated = p.negated;
    c.value = p.value;
    conditions.push_back(std::move(c));
  }
  return conditions;
}

// Walks the first `count` steps of `path` (none: the document itself).
Outcome walkSteps(std::string_view document, const StrictPath& path,
                  size_t count, bool conditions, StrictResult& result) {
  StrictPath prefix;
  prefix.steps.assign(path.steps.begin(), path.steps.begin() + count);
  if (!conditions) prefix.steps.back().predicates.clear();
  return walkStrict(document, prefix, result);
}

}  // namespace

std::string_view documentElementName(std::string_view document) {
  MarkupLexer lexer(document);
  MarkupToken token;
  while (lexer.next(token)) {
    if (token.kind == MarkupKind::kStartTag) return token.name;
  }
  return std::string_view();
}

namespace {

// Fills `miss` where the bound first step (as written `written`) names the
// document element's local name in another namespace than the element's.
void checkOtherNamespace(std::string_view document, const StrictStep& step,
                         std::string_view written, NoMatchFacts& miss) {
  const size_t close = step.name.find('}');
  if (!isBound(step.name) || close == std::string::npos) return;
  MarkupLexer lexer(document);
  MarkupToken token;
  while (lexer.next(token) && token.kind != MarkupKind::kStartTag) {
  }
  if (token.kind != MarkupKind::kStartTag) return;
  const size_t colon = token.name.find(':');
  const std::string_view prefix = colon == std::string_view::npos
                                      ? std::string_view()
                                      : token.name.substr(0, colon);
  const std::string_view local =
      token.name.substr(colon == std::string_view::npos ? 0 : colon + 1);
  if (local != std::string_view(step.name).substr(close + 1)) return;
  std::string uri;
  const Bindings scope = scopeAt(document, token.begin);
  for (auto it = scope.rbegin(); it != scope.rend(); ++it) {
    if (it->first == prefix) {
      uri = it->second;
      break;
    }
  }
  const std::string given = step.name.substr(1, close - 1);
  if (uri == given) return;
  miss.otherNamespace = true;
  miss.elementUri = uri;
  miss.binding =
      std::string(written.substr(0, written.find(':'))) + "=" + given;
}

}  // namespace

Outcome explainMiss(std::string_view document, std::string_view xpath,
                    const StrictPath& path) {
  // Whether the first k steps select something only falls as k grows: the
  // first step that selects nothing is found by halving.
  size_t found = 0, missing = path.steps.size();
  size_t foundCount = 0, foundAt = npos;
  while (missing - found > 1) {
    const size_t k = found + (missing - found) / 2;
    StrictResult result;
    Outcome walked = walkSteps(document, path, k, true, result);
    if (!walked.ok()) return walked;
    if (result.targets.empty()) {
      missing = k;
    } else {
      found = k;
      foundCount = result.targets.size();
      foundAt = result.targets[0].openBegin;
    }
  }
  if (found > 0 && foundAt == npos) {
    StrictResult result;
    Outcome walked = walkSteps(document, path, found, true, result);
    if (!walked.ok()) return walked;
    foundCount = result.targets.size();
    foundAt = result.targets.empty() ? npos : result.targets[0].openBegin;
  }
  const StrictStep& step = path.steps[found];
  Outcome outcome = Outcome::failure(Reason::kNoMatch, NoMatchFacts());
  NoMatchFacts& miss = *outcome.get<NoMatchFacts>();
  miss.step = step.text;
  miss.conditions = conditionsOf(step);
  miss.below = step.anyDepth;
  if (found == 0 && !step.anyDepth) {
    miss.step = "/" + step.text;
    miss.element = std::string(documentElementName(document));
    checkOtherNamespace(document, step, step.text, miss);
    return outcome;
  }
  // The elements of the step's name there, whatever their conditions.
  StrictResult named;
  if (!step.predicates.empty()) {
    Outcome walked = walkSteps(document, path, found + 1, false, named);
    if (!walked.ok()) return walked;
  }
  miss.count = named.targets.size();
  miss.element = step.anyName() ? std::string() : step.name;
  if (found > 0) {
    miss.parent = std::string(xpath.substr(0, path.steps[found - 1].end));
    miss.within = foundCount;
    outcome.at.offset = foundAt;
  }
  return outcome;
}

bool placeOf(std::string_view document, size_t at, size_t& comment,
             size_t& parent) {
  comment = npos;
  parent = npos;
  std::vector<size_t> open;
  MarkupLexer lexer(document);
  MarkupToken token;
  while (lexer.next(token)) {
    if (token.end <= at) {
      if (token.kind == MarkupKind::kStartTag && !token.selfClosing) {
        open.push_back(token.begin);
      } else if (token.kind == MarkupKind::kEndTag && !open.empty()) {
        open.pop_back();
      }
      continue;
    }
    if (token.begin < at && token.kind != MarkupKind::kText &&
        token.kind != MarkupKind::kStartTag) {
      if (token.kind == MarkupKind::kComment) comment = token.begin;
      if (!open.empty()) parent = open.back();
      return true;
    }
    if (!open.empty()) parent = open.back();
    return token.begin <= at;
  }
  return false;
}

}  // namespace tagsplice
