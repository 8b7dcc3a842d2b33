#include "edit_run.h"

#include <algorithm>

#include "edit_spans.h"
#include "file_io.h"
#include "markup_lexer.h"
#include "match_report.h"
#include "namespaces.h"
#include "strict_walk.h"
#include "tag_search.h"
#include "text_encoding.h"
#include "unified_diff.h"

namespace tagsplice {
namespace {

Outcome failure(Reason reason, std::string subject) {
  return Outcome::failure(reason, std::move(subject));
}

Position offset(size_t at) { return offsetAt(at); }

// Sets `out` to `text` with `splices` (sorted, not overlapping) put in,
// reusing the room `out` already has.
void applyInto(std::string_view text, const std::vector<Splice>& splices,
               std::string& out) {
  size_t size = text.size();
  for (const Splice& splice : splices) {
    size = size - (splice.end - splice.begin) + splice.text.size();
  }
  out.clear();
  out.reserve(size);
  size_t at = 0;
  for (const Splice& splice : splices) {
    out.append(text.substr(at, splice.begin - at));
    out.append(splice.text);
    at = splice.end;
  }
  out.append(text.substr(at));
}

// The document as the walk sees it, and how to write it back.
class Document {
 public:
  // `translate`: line ends are read as LF and written as CR LF (Windows,
  // but for the strict walk, which reads them itself).
  Document(const InputFile& file, bool translate)
      : file_(file),
        detected_(detectEncoding(file.bytes())),
        translate_(translate) {}

  // Makes the working text. Fails for a UTF-16 document of odd length.
  Outcome open() {
    if (!isUtf16()) {
      text_ = file_.text();
      return Outcome::success();
    }
    std::string_view bytes = file_.bytes();
    if (!workingTextFromUtf16(bytes, bigEndian(), owned_)) {
      return failure(Reason::kOddUtf16Length, "");
    }
    if (translate_) owned_ = crLfToLf(owned_);
    text_ = owned_;
    return Outcome::success();
  }

  std::string_view text() const { return text_; }
  bool isUtf16() const {
    return detected_.form == EncodingForm::kUtf16Le ||
           detected_.form == EncodingForm::kUtf16Be;
  }
  bool bigEndian() const { return detected_.form == EncodingForm::kUtf16Be; }
  // Whether columns count characters (UTF-8 and UTF-16 documents).
  bool unicode() {
    if (isUtf16() || detected_.form == EncodingForm::kUtf8Bom) return true;
    if (detected_.form == EncodingForm::kDeclared) {
      return codePageForName(detected_.declaredName) == 65001;
    }
    return undeclaredIsUtf8();
  }

  // Puts one argument (`what` names it for the report) into the document's
  // encoding: bytes as given for 8-bit documents where arguments are bytes;
  // UTF-8 for UTF-16 documents; otherwise the encoding of the document.
  // `out` views `argument` itself, or `buffer` when converted.
  Outcome convert(const std::string& argument, const char* what,
                  std::string& buffer, std::string_view& out) {
    out = argument;
    if (isUtf16()) {
      if (!isValidUtf8(argument)) {
        return failure(Reason::kInvalidUtf8Argument, what);
      }
      return Outcome::success();
    }
    if (!kUnicodeArguments || isAscii(argument)) return Outcome::success();
    if (!isValidUtf8(argument)) {
      return failure(Reason::kInvalidUtf8Argument, what);
    }
    unsigned codePage = 65001;
    std::string encodingName = "UTF-8";
    if (detected_.form == EncodingForm::kDeclared) {
      encodingName = detected_.declaredName;
      codePage = codePageForName(detected_.declaredName);
    } else if (detected_.form == EncodingForm::kUndeclared &&
               !undeclaredIsUtf8()) {
      codePage = ansiCodePage();
      encodingName = "the ANSI code page " + std::to_string(codePage);
    }
    if (codePage == 65001) return Outcome::success();
    buffer.clear();
    if (codePage == 0 || !encodeInCodePage(codePage, argument, buffer)) {
      Outcome outcome = failure(Reason::kUnencodable, what);
      outcome.encoding = encodingName;
      return outcome;
    }
    out = buffer;
    return Outcome::success();
  }

  // Writes `text` (the whole new working text) back over the file.
  Outcome save(InputFile& file, std::string_view text) {
    if (!isUtf16()) return file.replaceSpan(0, text, file.text().size());
    std::string bytes;
    const bool encoded =
        translate_ ? utf16FromWorkingText(lfToCrLf(text), bigEndian(), bytes)
                   : utf16FromWorkingText(text, bigEndian(), bytes);
    if (!encoded) return Outcome::fileFailed(FileStep::kWrite, 0);
    return file.replaceBytes(bytes);
  }

  // Writes `splices` (over the working text `text`) into the file: for a
  // UTF-16 document each becomes a splice of the file's own bytes, with only
  // its new text encoded, so the document is never encoded whole. Where line
  // ends are translated (Windows) the whole text is encoded as save() does.
  Outcome saveSplices(InputFile& file, std::string_view text,
                      const std::vector<Splice>& splices) {
    if (!isUtf16()) {
      if (splices.size() == 1) {
        return file.replaceSpan(splices[0].begin, splices[0].text,
                                splices[0].end);
      }
      return file.replaceSpans(splices);
    }
    if (translate_) {
      std::string whole;
      applyInto(text, splices, whole);
      return save(file, whole);
    }
    auto units = [](std::string_view part) { return utf16Length(part); };
    std::vector<Splice> raw;
    size_t at = 0, done = 0;
    for (const Splice& splice : splices) {
      done += units(text.substr(at, splice.begin - at));
      const size_t begin = 2 * done;
      done += units(text.substr(splice.begin, splice.end - splice.begin));
      std::string encoded;
      if (!utf16FromWorkingText(splice.text, bigEndian(), encoded)) {
        return Outcome::fileFailed(FileStep::kWrite, 0);
      }
      raw.emplace_back(begin, 2 * done, std::move(encoded));
      at = splice.end;
    }
    return file.replaceSpans(raw);
  }

 private:
  bool undeclaredIsUtf8() {
    if (utf8State_ == 0) utf8State_ = isValidUtf8(file_.bytes()) ? 1 : 2;
    return utf8State_ == 1;
  }

  const InputFile& file_;
  DetectedEncoding detected_;
  bool translate_;
  std::string owned_;
  std::string_view text_;
  int utf8State_ = 0;  // 0 not known, 1 valid UTF-8, 2 not
};

}  // namespace

namespace {

// Whether `text` writes its line ends as CR LF (its first line end is one).
bool writesCrLf(std::string_view text) {
  const size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';
}

// The reason for a path that selects more than one element.
Outcome ambiguous(const std::vector<Target>& matches) {
  Outcome outcome;
  outcome.reason = Reason::kAmbiguous;
  outcome.count = matches.size();
  outcome.at = offset(matches[0].openBegin);
  outcome.from = offset(matches[1].openBegin);
  return outcome;
}

// Reads the --ns bindings of `options` into `bindings`.
Outcome bindingsOf(const Options& options, Bindings& bindings) {
  for (const std::string& binding : options.namespaces) {
    Outcome read = addBinding(binding, bindings);
    if (!read.ok()) return read;
  }
  return Outcome::success();
}

// Parses the strict path `xpath` into `written` and `path`, the second
// with its prefixes bound by `bindings` (`bound`: how reading those went,
// said once the path itself reads).
Outcome readStrictPath(std::string_view xpath, const Bindings& bindings,
                       const Outcome& bound, StrictPath& written,
                       StrictPath& path) {
  Outcome outcome = parseStrictPath(xpath, written);
  if (!outcome.ok()) return outcome;
  if (!bound.ok()) return bound;
  path = written;
  return bindNamespaces(bindings, path);
}

// What one edit asks, in the document's encoding.
struct EditAsk {
  std::string_view xpath;
  std::string_view text;
  bool remove = false;
  Insert insert = Insert::kNone;  // `text` is a fragment to put in
  bool create = false;            // --make: made when missing
};

// One edit of the run turned into splices (or, for --get, values).
class EditPlanner {
 public:
  EditPlanner(const Options& options, std::string_view text)
      : options_(options), text_(text) {
    bound_ = bindingsOf(options, bindings_);
  }

  std::vector<Splice> splices;
  std::vector<std::string> values;
  std::vector<EditDone> done;
  std::vector<WalkNote> notes;

  // The walk of this edit's path over this text, made already (with the
  // other edits' paths, in one pass).
  void useWalk(const StrictResult* walked) { walked_ = walked; }

  Outcome plan(const EditAsk& ask) {
    if (!options_.strict) {
      Outcome outcome = planPlain(ask);
      if (!outcome.ok() && options_.verbose) hintStrict(ask, outcome);
      return outcome;
    }
    StrictPath path;
    Outcome outcome =
        readStrictPath(ask.xpath, bindings_, bound_, written_, path);
    if (!outcome.ok()) return outcome;
    if (ask.insert != Insert::kNone) return planInsert(ask, path);
    bool made = false;
    outcome = planStrict(ask, path, made);
    if (!outcome.ok() || options_.get || ask.remove) return outcome;
    if (!made && !mayUnsettle(path, ask)) return outcome;
    return checkSettles(ask, path);
  }

 private:
  // -v: a plain walk failed where the strict walk would find one element.
  void hintStrict(const EditAsk& ask, Outcome& outcome) const {
    StrictPath path;
    StrictResult result;
    if (!parseStrictPath(ask.xpath, path).ok() ||
        !walkStrict(text_, path, result).ok()) {
      return;
    }
    const Target* found = nullptr;
    for (const Target& target : result.targets) {
      if (!path.attribute.empty() && !target.hasAttribute) continue;
      if (found != nullptr) return;
      found = &target;
    }
    if (found != nullptr) outcome.hint = offset(found->openBegin);
  }

  // Whether a replacement could change what the path selects: the path
  // tests the content it replaces (a text, a child) or the attribute it
  // sets, or the new content brings markup.
  static bool mayUnsettle(const StrictPath& path, const EditAsk& ask) {
    if (path.attribute.empty() && hasMarkupIn(ask.text)) return true;
    return !touchedCondition(path).empty();
  }

  static bool hasMarkupIn(std::string_view text) {
    return text.find('<') != std::string_view::npos;
  }

  // The first condition of the path that an edit of its last element (its
  // content, or its final attribute) may undo; empty when none.
  static std::string touchedCondition(const StrictPath& path) {
    for (const StrictStep& step : path.steps) {
      for (const Predicate& p : step.predicates) {
        if (p.kind == Predicate::Kind::kPosition) continue;
        if (path.attribute.empty() ? p.self() || !p.children.empty()
                                   : p.attribute == path.attribute) {
          return p.text;
        }
      }
    }
    return std::string();
  }

  // Fails when the text the splices make would not give the same result to
  // the same run: the path must select just the elements edited, each with
  // the new value, so that a second run changes nothing.
  Outcome checkSettles(const EditAsk& ask, const StrictPath& path) const {
    std::vector<Splice> sorted = splices;
    std::sort(
        sorted.begin(), sorted.end(),
        [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    std::string after;
    applyInto(text_, sorted, after);
    StrictResult result;
    Outcome walked = walkStrict(after, path, result);
    if (!walked.ok()) return walked;
    const bool attribute = !path.attribute.empty();
    std::string wanted;
    if (attribute) {
      if (options_.escape) {
        wanted = std::string(ask.text);
      } else {
        appendDecoded(ask.text, true, std::string::npos, wanted);
      }
    } else {
      wanted =
          options_.escape ? escapeText(ask.text, '\0') : std::string(ask.text);
    }
    size_t holding = 0;
    for (const Target& target : result.targets) {
      if (attribute) {
        if (!target.hasAttribute) continue;
        std::string value;
        appendDecoded(after.substr(target.valueBegin,
                                   target.valueEnd - target.valueBegin),
                      true, std::string::npos, value);
        holding += value == wanted;
      } else {
        holding +=
            after.substr(target.contentBegin,
                         target.contentEnd - target.contentBegin) == wanted;
      }
    }
    const size_t edited = splices.size();
    size_t selected = 0;
    for (const Target& target : result.targets) {
      selected += !attribute || target.hasAttribute;
    }
    if (holding == edited && selected == edited) return Outcome::success();
    Outcome outcome = failure(Reason::kUnsettled, touchedCondition(path));
    outcome.count = holding;
    outcome.within = edited;
    return outcome;
  }

  // Whether `replacement` is the value the target has already (an empty
  // content for an empty-element tag; the same text or attribute value as
  // XML reads it, where neither holds markup).
  bool sameValue(const Target& target, bool attribute,
                 const std::string& replacement) const {
    if (attribute) {
      std::string before, after;
      return appendDecoded(text_.substr(target.valueBegin,
                                        target.valueEnd - target.valueBegin),
                           true, std::string::npos, before) &&
             appendDecoded(replacement, true, std::string::npos, after) &&
             before == after;
    }
    if (target.emptyElement) return replacement.empty();
    const std::string_view old = text_.substr(
        target.contentBegin, target.contentEnd - target.contentBegin);
    if (old == replacement) return true;
    if (hasMarkupIn(old) || hasMarkupIn(replacement)) return false;
    std::string before, after;
    return appendDecoded(old, false, std::string::npos, before) &&
           appendDecoded(replacement, false, std::string::npos, after) &&
           before == after;
  }

  // A splice that writes the target's value as it stands.
  Splice keepSplice(const Target& target, bool attribute) const {
    const size_t begin = attribute ? target.valueBegin : target.contentBegin;
    const size_t end = attribute ? target.valueEnd : target.contentEnd;
    return {begin, end, std::string(text_.substr(begin, end - begin))};
  }

  // Fails when `text` would not be well-formed as the new content of
  // `where` (or, with `attribute`, as its value between `quote`s).
  Outcome checkNewText(std::string_view text, bool attribute, char quote,
                       std::string where) const {
    Outcome outcome = attribute ? checkNewAttributeValue(text, quote)
                                : checkNewContent(text);
    if (outcome.ok()) return outcome;
    outcome.parent = (attribute ? "in the value of " : "in the content of ") +
                     std::move(where);
    if (!options_.escape) outcome.selector = "give -e to write it as a value";
    return outcome;
  }

  // Fails when what `splice` makes for `path` names a prefix that is not
  // declared where it goes. Only a path with a prefixed name pays for the
  // check: the document with the splice in, read once more.
  Outcome checkPrefixesDeclared(const StrictPath& path,
                                const Splice& splice) const {
    bool prefixed = path.attribute.find(':') != std::string::npos;
    for (const StrictStep& step : path.steps) {
      prefixed = prefixed || step.name.find(':') != std::string::npos;
      for (const Predicate& p : step.predicates) {
        prefixed = prefixed || p.attribute.find(':') != std::string::npos;
        for (const std::string& child : p.children) {
          prefixed = prefixed || child.find(':') != std::string::npos;
        }
      }
    }
    if (!prefixed) return Outcome::success();
    const Outcome read = readWith(splice);
    if (read.ok()) return read;
    Outcome outcome = failure(Reason::kCannotCreate, path.steps.back().text);
    outcome.selector = read.subject + " where it would be made";
    return outcome;
  }

  // How the document reads as XML with `splice` in.
  Outcome readWith(const Splice& splice) const {
    std::string made;
    applyInto(text_, {splice}, made);
    MarkupLexer lexer(made, 0, LexRules::kDocument);
    MarkupToken token;
    while (lexer.next(token)) {
    }
    return lexer.error();
  }

  void record(EditDone::Kind kind, const EditAsk& ask, bool attribute,
              size_t from, size_t to) {
    EditDone edit;
    edit.kind = kind;
    edit.xpath = std::string(ask.xpath);
    edit.attribute = attribute;
    edit.from = offset(from);
    edit.to = offset(to);
    done.push_back(std::move(edit));
  }

  // Records a create: the lines it reports are those the made element or
  // attribute takes in the new text (a parent's closing tag it moves is not
  // one of them).
  void recordMade(const EditAsk& ask, bool attribute, const Splice& splice) {
    record(EditDone::Kind::kCreate, ask, attribute, splice.begin, splice.begin);
    const std::string& text = splice.text;
    size_t first = text.find_first_not_of(" \t\r\n>");
    size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return;
    if (splice.end > splice.begin) {
      // An empty-element parent opened: its new closing tag ends the text.
      const size_t close = text.rfind("</");
      if (close != std::string::npos && close > first) {
        last = text.find_last_not_of(" \t\r\n", close - 1);
      }
    }
    EditDone& edit = done.back();
    edit.linesBefore = static_cast<size_t>(
        std::count(text.begin(), text.begin() + first, '\n'));
    edit.linesTo = static_cast<size_t>(
        std::count(text.begin(), text.begin() + last, '\n'));
  }

  Outcome planPlain(const EditAsk& ask) {
    ContentSpan span;
    std::vector<size_t> opens;
    Outcome outcome = findEditSpan(
        text_, ask.xpath, options_.escape ? std::string_view() : ask.text, span,
        options_.verbose ? &opens : nullptr);
    if (!outcome.ok()) return outcome;
    const std::vector<PathPiece> pieces = parsePath(ask.xpath);
    const bool attribute = pieces.back().kind == PathPiece::Kind::kAttribute;
    std::string_view raw = text_.substr(span.begin, span.end - span.begin);
    if (options_.get) {
      values.push_back(options_.escape ? decodeReferences(raw)
                                       : std::string(raw));
      return Outcome::success();
    }
    std::string replacement(ask.text);
    if (options_.escape) {
      replacement =
          escapeText(ask.text, attribute ? text_[span.begin - 1] : '\0');
    }
    if (options_.verbose) noteSurprises(opens, pieces);
    splices.emplace_back(span.begin, span.end, std::move(replacement),
                         attribute ? pieces.back().name : std::string());
    splices.back().valueOnly = true;
    record(EditDone::Kind::kReplace, ask, attribute, span.begin, span.end);
    return Outcome::success();
  }

  // -v: the plain walk edited inside a comment, or an element that is not a
  // direct child of the one before it.
  void noteSurprises(const std::vector<size_t>& opens,
                     const std::vector<PathPiece>& pieces) {
    if (opens.empty()) return;
    size_t comment, parent;
    if (!placeOf(text_, opens.back(), comment, parent)) return;
    const size_t elements = opens.size();
    WalkNote note;
    note.name = pieces[elements - 1].name;
    note.at = offset(opens.back());
    if (comment != npos) {
      note.kind = WalkNote::Kind::kInComment;
      note.comment = offset(comment);
      notes.push_back(std::move(note));
    } else if (elements >= 2 && parent != opens[elements - 2]) {
      note.kind = WalkNote::Kind::kNotDirectChild;
      note.parent = pieces[elements - 2].name;
      notes.push_back(std::move(note));
    }
  }

  // --add, --insert-before, --insert-after: the fragment's elements put in
  // at every selected element, unless they stand there already.
  Outcome planInsert(const EditAsk& ask, const StrictPath& path) {
    if (options_.get) return failure(Reason::kCannotCreate, "--get");
    if (!path.attribute.empty()) {
      Outcome outcome = failure(Reason::kCannotCreate, "@" + path.attribute);
      outcome.selector = "elements go into or beside an element";
      return outcome;
    }
    std::vector<FragmentItem> items;
    Outcome read = readFragment(ask.text, items);
    if (!read.ok()) {
      read.parent = "in the elements given for " + std::string(ask.xpath);
      return read;
    }
    StrictResult result;
    Outcome outcome = walkStrict(text_, path, result);
    if (!outcome.ok()) return outcome;
    const std::vector<Target>& selected = result.targets;
    if (selected.empty()) {
      if (!options_.ignoreMissing) return explainMiss(text_, ask.xpath, path);
      record(EditDone::Kind::kNothingSelected, ask, false, npos, npos);
      return Outcome::success();
    }
    if (selected.size() > 1 && !options_.all) return ambiguous(selected);
    const Placement where = ask.insert == Insert::kLastChild
                                ? Placement::kLastChild
                            : ask.insert == Insert::kBefore ? Placement::kBefore
                                                            : Placement::kAfter;
    for (const Target& target : selected) {
      if (where != Placement::kLastChild && target.documentElement) {
        Outcome root = failure(Reason::kCannotCreate, std::string(target.name));
        root.selector = "a document has one element: nothing goes beside it";
        return root;
      }
      bool present = false;
      Splice splice = insertSplice(text_, target, where, items, present);
      if (present) {
        record(EditDone::Kind::kAlreadyThere, ask, false, npos, npos);
        continue;
      }
      Outcome declared = checkWellFormedWith(splice);
      if (!declared.ok()) return declared;
      recordMade(ask, false, splice);
      done.back().kind = EditDone::Kind::kInsert;
      splices.push_back(std::move(splice));
    }
    return Outcome::success();
  }

  // Fails when the document with `splice` in would not be well-formed (a
  // prefix a new element uses that is not declared where it goes). Only a
  // new text with a ':' pays for reading the document once more.
  Outcome checkWellFormedWith(const Splice& splice) const {
    if (splice.text.find(':') == std::string::npos) return Outcome::success();
    const Outcome read = readWith(splice);
    if (read.ok()) return read;
    Outcome outcome = failure(Reason::kUnsafeText, read.subject);
    outcome.parent = "where the new elements would go";
    return outcome;
  }

  // For a path with names bound by --ns: `path` gets the prefixes the
  // document binds inside the element at `tagStart`, and `declare` those it
  // must declare for what is made there.
  void qualifyNames(size_t tagStart, size_t firstMade, StrictPath& path,
                    Bindings& declare) const {
    if (bindings_.empty()) return;
    qualifyForCreate(text_, tagStart, written_, firstMade, path, declare);
  }

  // Whether the edit makes what its path does not find (--create, --make).
  bool creates(const EditAsk& ask) const {
    return (options_.create || ask.create) && !ask.remove;
  }

  // --get --json: each target's path, name, value and attributes (decoded
  // with -e).
  std::vector<MatchEntry> entriesOf(const std::vector<Target>& targets,
                                    bool attribute) const {
    std::vector<size_t> opens;
    for (const Target& target : targets) opens.push_back(target.openBegin);
    const std::vector<std::string> paths = elementPaths(text_, opens);
    auto decoded = [this](std::string_view raw, bool inAttribute) {
      if (!options_.escape) return std::string(raw);
      if (!inAttribute) return decodeContent(raw);
      std::string value;
      appendDecoded(raw, true, std::string::npos, value);
      return value;
    };
    std::vector<MatchEntry> entries;
    for (size_t k = 0; k < targets.size(); ++k) {
      const Target& target = targets[k];
      MatchEntry entry;
      entry.path = paths[k];
      entry.name = std::string(target.name);
      entry.value =
          attribute
              ? decoded(text_.substr(target.valueBegin,
                                     target.valueEnd - target.valueBegin),
                        true)
              : decoded(text_.substr(target.contentBegin,
                                     target.contentEnd - target.contentBegin),
                        false);
      for (const auto& a : attributesOf(text_, target.openBegin)) {
        entry.attributes.emplace_back(std::string(a.first),
                                      decoded(a.second, true));
      }
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  // Plans the edit; `made`: it makes what the path names.
  Outcome planStrict(const EditAsk& ask, const StrictPath& path, bool& made) {
    StrictResult result;
    Outcome outcome = Outcome::success();
    if (walked_ != nullptr) {
      result = *walked_;
    } else {
      outcome = walkStrict(text_, path, result);
    }
    if (!outcome.ok()) return outcome;
    const bool attribute = !path.attribute.empty();
    std::vector<Target> selected;
    for (const Target& target : result.targets) {
      if (!attribute || target.hasAttribute) selected.push_back(target);
    }
    if (options_.count) {
      values.push_back(std::to_string(selected.size()) + "\n");
      return Outcome::success();
    }
    if (selected.empty()) {
      if (options_.ignoreMissing && !creates(ask)) {
        if (options_.get && options_.json) values.push_back(matchesJson({}));
        record(EditDone::Kind::kNothingSelected, ask, !path.attribute.empty(),
               npos, npos);
        return Outcome::success();
      }
      made = !ask.remove && creates(ask) && !options_.get;
      return planMissing(ask, path, result);
    }
    if (selected.size() > 1 && !options_.all) {
      return ambiguous(selected);
    }
    if (!attribute && !options_.get) {
      for (size_t k = 1; k < selected.size(); ++k) {
        if (selected[k].openBegin < selected[k - 1].closeEnd) {
          Outcome nested;
          nested.reason = Reason::kNestedTargets;
          nested.at = offset(selected[k - 1].openBegin);
          nested.from = offset(selected[k].openBegin);
          return nested;
        }
      }
    }
    if (options_.get && options_.json) {
      values.push_back(matchesJson(entriesOf(selected, attribute)));
      return Outcome::success();
    }
    for (const Target& target : selected) {
      if (options_.get) {
        std::string_view raw =
            attribute ? text_.substr(target.valueBegin,
                                     target.valueEnd - target.valueBegin)
                      : text_.substr(target.contentBegin,
                                     target.contentEnd - target.contentBegin);
        if (!options_.escape) {
          values.emplace_back(raw);
        } else if (attribute) {
          // An attribute value as XML reads it: blanks normalised.
          std::string value;
          appendDecoded(raw, true, std::string::npos, value);
          values.push_back(std::move(value));
        } else {
          values.push_back(decodeContent(raw));
        }
        continue;
      }
      if (ask.remove) {
        if (!attribute && target.documentElement) {
          Outcome root = failure(Reason::kRootDelete, std::string(target.name));
          root.at = offset(target.openBegin);
          return root;
        }
        Splice splice = deleteSplice(text_, target, attribute);
        // The last byte removed says the last line (a whole line ends in
        // its line end).
        record(EditDone::Kind::kDelete, ask, attribute, splice.begin,
               splice.end > splice.begin ? splice.end - 1 : splice.end);
        splices.push_back(std::move(splice));
        continue;
      }
      std::string replacement(ask.text);
      if (attribute) {
        if (target.quote == '\0') {
          Outcome unquoted =
              failure(Reason::kAttributeUnquoted, path.attribute);
          unquoted.at = offset(target.valueBegin);
          return unquoted;
        }
        if (options_.escape) {
          replacement = escapeText(ask.text, target.quote);
        } else if (ask.text.find(target.quote) != std::string_view::npos) {
          Outcome quoted = failure(Reason::kQuoteInReplacement, path.attribute);
          quoted.quote = target.quote;
          quoted.at = offset(target.valueBegin);
          return quoted;
        }
      } else if (options_.escape) {
        replacement = escapeText(ask.text, '\0');
      }
      Outcome safe = checkNewText(replacement, attribute, target.quote,
                                  attribute ? "@" + path.attribute
                                            : "<" + std::string(target.name) +
                                                  ">");
      if (!safe.ok()) {
        safe.at = offset(attribute ? target.valueBegin : target.openBegin);
        return safe;
      }
      Splice splice =
          sameValue(target, attribute, replacement)
              ? keepSplice(target, attribute)
              : replaceSplice(text_, target, attribute, std::move(replacement));
      if (attribute) splice.attribute = path.attribute;
      splice.valueOnly = attribute || !target.emptyElement;
      record(EditDone::Kind::kReplace, ask, attribute, splice.begin,
             splice.end);
      splices.push_back(std::move(splice));
    }
    return Outcome::success();
  }

  // The path selects nothing: already deleted, made (--create), or a failure.
  Outcome planMissing(const EditAsk& ask, const StrictPath& path,
                      const StrictResult& result) {
    const bool attribute = !path.attribute.empty();
    const bool elementFound = attribute && !result.targets.empty();
    if (ask.remove) {
      // What is not there is deleted already, but for a document element
      // other than the one the path names.
      if (!elementFound && !path.steps[0].anyDepth) {
        StrictPath root;
        root.steps.push_back(path.steps[0]);
        StrictResult roots;
        Outcome walked = walkStrict(text_, root, roots);
        if (!walked.ok()) return walked;
        if (roots.targets.empty()) return explainMiss(text_, ask.xpath, path);
      }
      record(EditDone::Kind::kNothingToDelete, ask, attribute, npos, npos);
      return Outcome::success();
    }
    if (!creates(ask) || options_.get) {
      if (elementFound) {
        Outcome missing = failure(Reason::kAttributeMissing, path.attribute);
        missing.parent = std::string(result.targets[0].name);
        missing.at = offset(result.targets[0].openBegin);
        return missing;
      }
      return explainMiss(text_, ask.xpath, path);
    }
    {
      const std::string text = options_.escape
                                   ? escapeText(ask.text, attribute ? '"' : '\0')
                                   : std::string(ask.text);
      Outcome safe = checkNewText(
          text, attribute, '\0',
          attribute ? "@" + path.attribute : path.steps.back().text);
      if (!safe.ok()) return safe;
      // The values of conditions become texts and attributes too: escaped,
      // so only what no escape can write breaks them.
      for (const StrictStep& step : path.steps) {
        for (const Predicate& p : step.predicates) {
          Outcome value = checkNewContent(escapeText(p.value, '"'));
          if (!value.ok()) {
            value.parent = "in the condition " + p.text;
            return value;
          }
        }
      }
    }
    if (elementFound) {
      if (result.targets.size() > 1 && !options_.all) {
        return ambiguous(result.targets);
      }
      for (const Target& target : result.targets) {
        StrictPath named = path;
        Bindings declare;
        qualifyNames(target.openBegin, named.steps.size(), named, declare);
        Splice splice;
        Outcome added = addAttributeSplice(text_, target, named.attribute,
                                           ask.text, options_.escape, splice);
        if (!added.ok()) return added;
        if (!declare.empty()) {
          const size_t equals = splice.text.find('=');
          const char quote = splice.text[equals + 1];
          std::string declarations;
          for (const auto& binding : declare) {
            declarations += " xmlns:" + binding.first + "=" + quote +
                            escapeText(binding.second, quote) + quote;
          }
          splice.text.insert(0, declarations);
        }
        Outcome declared = checkPrefixesDeclared(path, splice);
        if (!declared.ok()) return declared;
        splice.attribute = path.attribute;
        recordMade(ask, true, splice);
        splices.push_back(std::move(splice));
      }
      return Outcome::success();
    }
    // The deepest steps that select one element; what follows is made.
    for (size_t k = path.steps.size() - 1; k >= 1; --k) {
      StrictPath prefix;
      prefix.steps.assign(path.steps.begin(), path.steps.begin() + k);
      StrictResult parents;
      Outcome walked = walkStrict(text_, prefix, parents);
      if (!walked.ok()) return walked;
      if (parents.targets.empty()) continue;
      if (parents.targets.size() > 1) {
        return ambiguous(parents.targets);
      }
      StrictPath named = path;
      Bindings declare;
      qualifyNames(parents.targets[0].openBegin, k, named, declare);
      Splice splice;
      Outcome made = createSplice(text_, named, k, parents.targets[0], ask.text,
                                  options_.escape, splice, declare);
      if (!made.ok()) return made;
      Outcome declared = checkPrefixesDeclared(path, splice);
      if (!declared.ok()) return declared;
      recordMade(ask, attribute, splice);
      splices.push_back(std::move(splice));
      return Outcome::success();
    }
    if (!path.steps[0].anyDepth) return explainMiss(text_, ask.xpath, path);
    Outcome outcome;
    outcome.reason = Reason::kCannotCreate;
    outcome.subject = "//" + path.steps[0].text;
    outcome.selector = "'//' names no one place to make it";
    return outcome;
  }

  const Options& options_;
  std::string_view text_;
  Bindings bindings_;  // --ns
  Outcome bound_;      // how reading them went
  StrictPath written_;  // the path of the edit planned, its prefixes unbound
  const StrictResult* walked_ = nullptr;
};

}  // namespace

namespace {

// The edits of a run, in order: -x/-t first, then each -s and --delete.
std::vector<EditRequest> editsOf(const Options& options) {
  std::vector<EditRequest> edits;
  if (options.get || !options.xpath.empty() || options.moreEdits.empty()) {
    edits.push_back({options.xpath, options.replacementText});
  }
  if (!options.get) {
    edits.insert(edits.end(), options.moreEdits.begin(),
                 options.moreEdits.end());
  }
  return edits;
}

// What the edits of a run make of the document: the last edit's splices
// over the original text, or (once an edit came before) the whole new text.
struct EditPlan {
  bool rewritten = false;  // `text` holds the new document
  std::string text;
  std::string spare;
  std::vector<Splice> splices;
};

bool hasMarkup(std::string_view text) {
  return text.find_first_of("<>") != std::string_view::npos;
}

// Whether `later` finds in the text `earlier` leaves exactly what it finds
// in the text before it, shifted: `earlier` neither adds nor removes markup,
// is no attribute `later` tests, and no text a strict condition compares.
bool independent(std::string_view original, const Splice& earlier,
                 const EditAsk& later, bool strict) {
  const std::string_view old =
      original.substr(earlier.begin, earlier.end - earlier.begin);
  if (!earlier.valueOnly || hasMarkup(old) || hasMarkup(earlier.text)) {
    return false;
  }
  if (!earlier.attribute.empty()) {
    if (earlier.text.find_first_of("\"'") != std::string::npos) return false;
    return later.xpath.find("@" + earlier.attribute) == std::string_view::npos;
  }
  if (!strict) return true;
  StrictPath path;
  if (!parseStrictPath(later.xpath, path).ok()) return true;
  for (const StrictStep& step : path.steps) {
    for (const Predicate& p : step.predicates) {
      if (p.kind == Predicate::Kind::kValue && p.attribute.empty())
        return false;
    }
  }
  return true;
}

// Adds `later` (splices over the original, from an edit walked there) to
// `composed`: a later splice over an earlier one's whole range replaces it.
// False when one lies inside or across another.
bool compose(std::vector<Splice>& composed, std::vector<Splice> later) {
  // Both lists are sorted and each is free of overlaps: the later splices
  // that meet one earlier splice are found by a binary search, so an --all
  // edit of n elements composes in n log n.
  std::vector<Splice> kept;
  kept.reserve(composed.size() + later.size());
  for (Splice& earlier : composed) {
    auto it = std::lower_bound(
        later.begin(), later.end(), earlier.begin,
        [](const Splice& splice, size_t at) { return splice.end < at; });
    bool keep = true;
    for (; it != later.end() && it->begin <= earlier.end; ++it) {
      const Splice& splice = *it;
      if (earlier.begin == splice.begin && earlier.end == splice.end) {
        keep = false;  // the same range: the later one replaces it
        continue;
      }
      const bool apart =
          earlier.end <= splice.begin || splice.end <= earlier.begin;
      const bool covered =
          splice.begin <= earlier.begin && earlier.end <= splice.end;
      if (!apart && !covered) return false;
      if (!apart) keep = false;
    }
    if (keep) kept.push_back(std::move(earlier));
  }
  for (Splice& splice : later) kept.push_back(std::move(splice));
  // Earlier before later where two start at one place.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Splice& a, const Splice& b) {
                     return a.begin < b.begin;
                   });
  composed = std::move(kept);
  return true;
}

// Builds the text the splices of `plan` make of `original`, with room for
// what the edits of `asks` may add, so that each later change goes in place.
void materialize(std::string_view original, const std::vector<EditAsk>& asks,
                 EditPlan& plan) {
  size_t room = 0;
  for (const EditAsk& ask : asks) room += 6 * ask.text.size() + 4096;
  std::string text;
  text.reserve(original.size() + room);
  size_t at = 0;
  for (const Splice& splice : plan.splices) {
    text.append(original.substr(at, splice.begin - at));
    text.append(splice.text);
    at = splice.end;
  }
  text.append(original.substr(at));
  plan.text.swap(text);
  plan.splices.clear();
  plan.rewritten = true;
}

// Fills `walked` with the walk of each path of `asks` over `original`, in
// one pass, when the run sets several strict values (no delete, create or
// insert, which change the markup the later walks read); leaves it empty
// otherwise, or when any path or the walk fails (each edit then walks, and
// fails, on its own).
void walkTogether(std::string_view original, const std::vector<EditAsk>& asks,
                  const Options& options, std::vector<StrictResult>& walked) {
  walked.clear();
  if (!options.strict || options.get || options.create || asks.size() < 2) {
    return;
  }
  Bindings bindings;
  const Outcome bound = bindingsOf(options, bindings);
  std::vector<StrictPath> paths(asks.size());
  StrictPath written;
  for (size_t k = 0; k < asks.size(); ++k) {
    const EditAsk& ask = asks[k];
    if (ask.remove || ask.create || ask.insert != Insert::kNone) return;
    if (!readStrictPath(ask.xpath, bindings, bound, written, paths[k]).ok()) {
      return;
    }
  }
  if (!walkStrictAll(original, paths, walked).ok()) walked.clear();
}

// Makes every edit of `asks` on `original`, each on the text the ones before
// left. Edits that do not see each other's changes are kept as splices over
// the original (no copy of the document); otherwise the text the earlier
// edits leave is built and the next edit walks over it. Fills `value` for
// --get and the report's edits, notes and change. On failure the outcome
// carries which edit failed, located when -v.
Outcome planEdits(std::string_view original, bool unicode,
                  const std::vector<EditAsk>& asks, const Options& options,
                  EditPlan& plan, std::string& value, RunReport& report) {
  // Under -v every edit is located in the text it was walked over.
  bool spans = !options.verbose && !options.get;
  // Several strict values set: their paths walked over the original in one
  // pass (an edit that then walks a text the earlier ones changed walks it
  // again).
  std::vector<StrictResult> walked;
  walkTogether(original, asks, options, walked);
  for (size_t k = 0; k < asks.size(); ++k) {
    if (k > 0 && !plan.rewritten) {
      for (const Splice& earlier : plan.splices) {
        if (!spans) break;
        spans = independent(original, earlier, asks[k], options.strict);
      }
      if (!spans) {
        materialize(original, asks, plan);
      }
    }
    const std::string_view text =
        plan.rewritten ? std::string_view(plan.text) : original;
    EditPlanner planner(options, text);
    if (!plan.rewritten && k < walked.size()) planner.useWalk(&walked[k]);
    Outcome outcome = planner.plan(asks[k]);
    if (!outcome.ok()) {
      outcome.edit = k;
      if (options.verbose) locate(text, unicode, outcome);
      return outcome;
    }
    if (options.get) {
      value.clear();
      for (const std::string& one : planner.values) {
        value += one;
        if (options.all && !options.count && !options.json) value += '\n';
      }
      return Outcome::success();
    }
    if (options.verbose) {
      for (EditDone& done : planner.done) {
        locate(text, unicode, done.from);
        locate(text, unicode, done.to);
        if (done.kind == EditDone::Kind::kCreate ||
            done.kind == EditDone::Kind::kInsert) {
          done.to.line = done.from.line + done.linesTo;
          done.from.line += done.linesBefore;
        }
        report.edits.push_back(std::move(done));
      }
      for (WalkNote& note : planner.notes) {
        locate(text, unicode, note.at);
        locate(text, unicode, note.comment);
        report.notes.push_back(std::move(note));
      }
    }
    std::sort(
        planner.splices.begin(), planner.splices.end(),
        [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    if (!plan.rewritten) {
      // A later edit that makes or removes markup is walked over what the
      // earlier ones left: where it goes and how it is laid out may depend
      // on them.
      const bool valuesOnly = std::all_of(
          planner.splices.begin(), planner.splices.end(),
          [](const Splice& splice) { return splice.valueOnly; });
      std::vector<Splice> composed = plan.splices;
      if ((plan.splices.empty() || valuesOnly) &&
          compose(composed, planner.splices)) {
        plan.splices = std::move(composed);
        continue;
      }
      // Inside an earlier change: build the text, and walk again over it.
      materialize(original, asks, plan);
      spans = false;
      --k;
      continue;
    }
    if (planner.splices.size() == 1 &&
        plan.text.size() - (planner.splices[0].end - planner.splices[0].begin) +
                planner.splices[0].text.size() <=
            plan.text.capacity()) {
      // One change, in the room the text was given: in place.
      const Splice& splice = planner.splices[0];
      plan.text.replace(splice.begin, splice.end - splice.begin, splice.text);
    } else {
      // Two buffers take turns, so that nothing is freed before the save.
      applyInto(plan.text, planner.splices, plan.spare);
      plan.text.swap(plan.spare);
    }
  }
  report.changed =
      plan.rewritten ? plan.text != original : changes(original, plan.splices);
  if (options.diff) {
    report.diff = plan.rewritten
                      ? unifiedDiff(original, plan.text, options.inputFile)
                      : unifiedDiff(original, plan.splices, options.inputFile);
  }
  return Outcome::success();
}

}  // namespace

namespace {

// The edits of `options` made on `document` in memory (`unicode`: -v
// columns count characters).
Outcome editInMemory(std::string_view document, bool unicode,
                     const Options& options, std::string& edited,
                     std::string& value, RunReport& report) {
  const std::vector<EditRequest> edits = editsOf(options);
  std::vector<EditAsk> asks;
  for (const EditRequest& edit : edits) {
    report.xpaths.push_back(edit.xpath);
    asks.push_back({edit.xpath, edit.replacementText, edit.remove, edit.insert,
                    edit.create});
  }
  EditPlan plan;
  Outcome outcome =
      planEdits(document, unicode, asks, options, plan, value, report);
  if (!outcome.ok()) return report.outcome = outcome;
  if (plan.rewritten) {
    edited = std::move(plan.text);
  } else {
    applyInto(document, plan.splices, edited);
  }
  return report.outcome = outcome;
}

}  // namespace

Outcome editDocument(std::string_view document, const Options& options,
                     std::string& edited, std::string& value,
                     RunReport& report) {
  report = RunReport();
  return editInMemory(document, false, options, edited, value, report);
}

Outcome editStandardInput(std::string_view document, const Options& options,
                          std::string& edited, std::string& value,
                          RunReport& report) {
  report = RunReport();
  report.dryRun = options.dryRun;
  const EncodingForm form = detectEncoding(document).form;
  if (form == EncodingForm::kUtf16Le || form == EncodingForm::kUtf16Be) {
    return report.outcome = failure(Reason::kUnsupportedInput, "UTF-16");
  }
  const bool utf8 = isValidUtf8(document);
  Outcome outcome = editInMemory(document, options.verbose && utf8, options,
                                 edited, value, report);
  report.valueIsUtf8 = utf8;
  return outcome;
}

Outcome runEdit(const Options& options, RunReport& report, std::string& value) {
  report = RunReport();
  report.dryRun = options.dryRun;
  const std::vector<EditRequest> edits = editsOf(options);
  for (const EditRequest& edit : edits) report.xpaths.push_back(edit.xpath);

  // A strict path that cannot be read fails before the file is touched.
  if (options.strict) {
    Bindings bindings;
    const Outcome bound = bindingsOf(options, bindings);
    for (size_t k = 0; k < edits.size(); ++k) {
      StrictPath written, path;
      Outcome parsed =
          readStrictPath(edits[k].xpath, bindings, bound, written, path);
      if (!parsed.ok()) {
        parsed.edit = k;
        return report.outcome = parsed;
      }
    }
  }

  InputFile file;
  LoadSettings settings;
  settings.waitSeconds = options.waitSeconds;
  settings.shared = options.get;
  settings.keepLineEnds = options.strict;
  if (options.onWait != nullptr) {
    settings.context = const_cast<Options*>(&options);
    settings.onWait = [](void* context, double seconds) {
      const Options& asked = *static_cast<const Options*>(context);
      asked.onWait(asked, seconds);
    };
  }
  Outcome outcome = file.load(options.inputFile, settings);
  if (!outcome.ok()) return report.outcome = outcome;
  if (options.get) file.unlock();
  const bool translate = kCrLfLineEnds && !options.strict;
  Document document(file, translate);
  outcome = document.open();
  if (!outcome.ok()) return report.outcome = outcome;

  // The paths and texts in the document's encoding.
  const size_t count = edits.size();
  std::vector<std::string> buffers(2 * count);
  std::vector<EditAsk> asks(count);
  for (size_t k = 0; k < count && outcome.ok(); ++k) {
    asks[k].remove = edits[k].remove;
    asks[k].insert = edits[k].insert;
    asks[k].create = edits[k].create;
    outcome =
        document.convert(edits[k].xpath, "path", buffers[2 * k], asks[k].xpath);
    if (outcome.ok() && !options.get && !asks[k].remove) {
      outcome = document.convert(edits[k].replacementText, "replacement text",
                                 buffers[2 * k + 1], asks[k].text);
    }
    if (!outcome.ok()) outcome.edit = k;
  }
  if (!outcome.ok()) return report.outcome = outcome;
  if (kCrLfLineEnds && options.strict && writesCrLf(document.text())) {
    // The file's bytes are edited as they are: a line end of a new text is
    // written as the document writes its own.
    for (size_t k = 0; k < count; ++k) {
      if (asks[k].text.find('\n') == std::string_view::npos) continue;
      std::string withCrLf = lfToCrLf(crLfToLf(asks[k].text));
      buffers[2 * k + 1].swap(withCrLf);
      asks[k].text = buffers[2 * k + 1];
    }
  }

  const std::string_view original = document.text();
  EditPlan plan;
  // Only -v locates positions (telling UTF-8 apart reads the whole file).
  outcome = planEdits(original, options.verbose && document.unicode(), asks,
                      options, plan, value, report);
  if (!outcome.ok()) {
    // What was read is not the file when it was cut short meanwhile: say
    // that, not what the search made of it.
    const Outcome read = file.verify();
    return report.outcome = read.ok() ? outcome : read;
  }
  if (translate && options.diff && !document.isUtf16() && !options.get) {
    // The text is written back with every line end CR LF: the diff is of
    // the file's bytes, so that it shows each line that had LF alone too.
    std::string edited;
    if (plan.rewritten) {
      edited = plan.text;
    } else {
      applyInto(original, plan.splices, edited);
    }
    report.diff = unifiedDiff(file.bytes(), lfToCrLf(edited), options.inputFile);
  }
  if (options.get) {
    report.valueIsUtf8 =
        document.isUtf16() || (kUnicodeArguments && document.unicode());
    return report.outcome = file.verify();
  }
  if (options.detailedExitCode && !report.changed) {
    report.keptAsIs = true;
    return report.outcome = file.verify();
  }
  if (options.dryRun) {
    outcome = file.verify();
    if (outcome.ok()) outcome = file.checkWritable();
    return report.outcome = outcome;
  }
  if (!plan.rewritten && plan.splices.empty()) {
    // Nothing to delete: the file stays as it is.
    return report.outcome = file.verify();
  }
  if (!plan.rewritten) {
    outcome = document.saveSplices(file, original, plan.splices);
  } else {
    outcome = document.save(file, plan.text);
  }
  report.wroteFile = outcome.ok();
  return report.outcome = outcome;
}

bool runEdit(const Options& options) {
  RunReport report;
  std::string value;
  return runEdit(options, report, value).ok();
}

}  // namespace tagsplice
