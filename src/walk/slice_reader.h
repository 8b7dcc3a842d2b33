// The tokens of a large document read on several threads: the document
// element is cut into slices at points taken to start a tag, each slice is
// read on a worker thread by the markup lexer's own rules, and the slices'
// tokens are handed on in order. A cut is trusted only once the slice
// before it is seen to end exactly there; wherever it is not, or a slice
// meets what only the whole document's reading can judge (a prefixed name,
// the document element's end), one lexer reads on from there. The tokens
// and the failure are always those of one lexer reading the whole document.
#ifndef TAGSPLICE_WALK_SLICE_READER_H_
#define TAGSPLICE_WALK_SLICE_READER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "markup_lexer.h"
#include "outcome.h"

namespace tagsplice {

// One attribute condition of an element's opening tag: [@a], [@a=V] or
// [@a!=V], with V as the tag must write it.
struct TagTest {
  std::string attribute;
  std::string value;
  bool exists = false;  // [@a]
  bool negated = false;
};

// The elements of one name a walk must see the tags of: every one, or
// those whose opening tag meets every test of some entry of `when`.
struct KeptName {
  std::string name;
  bool always = false;
  std::vector<std::vector<TagTest>> when;
};

struct SliceOptions {
  static constexpr size_t kAutomatic = ~size_t{0};
  // Worker threads: kAutomatic takes one fewer than the processor's cores,
  // at most six, and none with fewer than four cores.
  size_t threads = kAutomatic;
  size_t sliceSize = size_t{256} << 10;
  // A document smaller than this is read on the calling thread alone.
  size_t minimumSize = size_t{8} << 20;
  // When set, a slice hands on only the tags of the elements these name and
  // of the elements that hold one or stay open past the slice's end; the
  // other elements, opened and closed inside a slice and checked to match,
  // go unseen with all they hold, and so do text, comments, CDATA sections
  // and PIs (where the one lexer reads, every token is handed on).
  const std::vector<KeptName>* keep = nullptr;
};

// The worker threads a SlicedReader with `options` sets on a large
// document.
size_t workerThreads(const SliceOptions& options);

// Whether a SlicedReader with `options` would read a document of `size`
// bytes over slices on worker threads (if its markup allows).
bool readsInSlices(size_t size, const SliceOptions& options);

class SlicedReader {
 public:
  // Reads `document` by LexRules::kDocument.
  explicit SlicedReader(std::string_view document,
                        const SliceOptions& options = SliceOptions());
  ~SlicedReader();
  SlicedReader(const SlicedReader&) = delete;
  SlicedReader& operator=(const SlicedReader&) = delete;

  // Sets `token` to the next token and returns true, exactly as a
  // MarkupLexer reading the whole document would; false at the end or at
  // malformed markup (then error() says what and where).
  bool next(MarkupToken& token);

  // kOk at the end of the document; otherwise why the last next() failed.
  const Outcome& error() const;

  // How many slices' tokens came from worker threads.
  size_t slicesTaken() const { return taken_; }

 private:
  struct Slice;
  struct Workers;
  enum class Mode { kPrologue, kSliced, kBridging, kSerial, kFailed };

  void startSlices();
  void readSlice(size_t number, Slice& slice) const;
  void workerLoop();
  const Slice& waitFor(size_t number);
  void release(size_t number);
  void bridge(size_t at, size_t depth);
  void resumeSlices();
  void stop();

  std::string_view text_;
  SliceOptions options_;
  Mode mode_ = Mode::kPrologue;
  MarkupLexer serial_;    // the prologue, then what no slice reads
  MarkupLexer handover_;  // what each slice's lexer starts from
  Outcome failure_;       // a slice's failure
  size_t depth_ = 0;      // open elements, by the tokens handed on
  size_t lowest_ = 0;     // the fewest open since the slices took over
  size_t current_ = 0;    // the slice being handed on
  size_t index_ = 0;      // its next token
  const Slice* slice_ = nullptr;
  size_t taken_ = 0;
  bool keptFirst_[256] = {};  // the first bytes of the names kept
  std::unique_ptr<Workers> workers_;
};

}  // namespace tagsplice

#endif  // TAGSPLICE_WALK_SLICE_READER_H_
