// Fuzzes the document edit. Input: the path, a NUL, the replacement text, a
// NUL, then the document (a path starting with 0x01: the document as UTF-16).
// Checks the span against a plain model of the walk, selectors and "@attr"
// included, and the file written by a real run against the span.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit_run.h"
#include "path_syntax.h"
#include "tag_search.h"
#include "text_encoding.h"

namespace {

using tagsplice::ContentSpan;

// The walk as the tool documents it, written as plainly as possible. The
// scan of one tag (its end, an attribute's value) is tag_search's, tested on
// its own.
std::optional<ContentSpan> modelSpan(const std::string& document,
                                     const std::string& xpath,
                                     const std::string& replacement) {
  using Kind = tagsplice::PathPiece::Kind;
  const std::vector<tagsplice::PathPiece> pieces = tagsplice::parsePath(xpath);
  const size_t npos = std::string::npos;
  if (pieces.empty()) return std::nullopt;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].kind == Kind::kAttribute &&
        (k + 1 != pieces.size() || k == 0)) {
      return std::nullopt;
    }
  }
  const bool attribute = pieces.back().kind == Kind::kAttribute;
  const size_t count = pieces.size() - (attribute ? 1 : 0);
  struct Element {
    std::string name;
    size_t open = 0, close = 0;
    bool alone = false;  // an empty-element tag standing for the element
  };
  auto plainAt = [&](const Element& e) {
    return document.compare(e.open, e.name.size() + 2, "<" + e.name + ">") == 0;
  };
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  };
  std::vector<Element> walk;
  bool scoped = false;
  for (size_t i = 0; i < count; ++i) {
    const tagsplice::PathPiece& piece = pieces[i];
    const std::string& name = piece.name;
    scoped = scoped || piece.kind == Kind::kSelector;
    Element e;
    e.name = name;
    size_t end;  // where the element ends
    if (!scoped) {
      e.open = document.find("<" + name + ">");
      if (e.open == npos) e.open = document.find("<" + name + " ");
      if (e.open == npos) return std::nullopt;
      if (attribute && i + 1 == count && !plainAt(e)) {
        e.alone = tagsplice::scanOpeningTag(document, e.open).selfClosing;
      }
      e.close = document.find("</" + name + ">");
      if (!e.alone && e.close == npos) return std::nullopt;
      end = e.alone ? tagsplice::scanOpeningTag(document, e.open).end
                    : e.close + name.size() + 3;
    } else {
      size_t from = 0;
      if (!walk.empty()) {
        const Element& parent = walk.back();
        if (parent.alone) return std::nullopt;
        from = plainAt(parent)
                   ? parent.open + parent.name.size() + 2
                   : tagsplice::scanOpeningTag(document, parent.open).end;
        if (from == npos) return std::nullopt;
      }
      e.open = npos;
      for (size_t at = from; (at = document.find("<" + name, at)) != npos;
           ++at) {
        const size_t after = at + name.size() + 1;
        if (after >= document.size()) break;
        if (piece.kind == Kind::kSelector) {
          tagsplice::AttributeValue value;
          if (isSpace(document[after]) &&
              tagsplice::findAttribute(document, at, piece.attribute, value) &&
              document.substr(value.begin, value.end - value.begin) ==
                  piece.value) {
            e.open = at;
            break;
          }
        } else if (document[after] == '>' || isSpace(document[after])) {
          e.open = at;
          break;
        }
      }
      if (e.open == npos) return std::nullopt;
      const tagsplice::OpeningTag tag =
          tagsplice::scanOpeningTag(document, e.open);
      if (tag.end == npos) return std::nullopt;
      e.alone = tag.selfClosing;
      e.close = e.alone ? tag.end : document.find("</" + name + ">", tag.end);
      if (e.close == npos) return std::nullopt;
      end = e.alone ? tag.end : e.close + name.size() + 3;
    }
    if (!walk.empty()) {
      const Element& parent = walk.back();
      const size_t parentContent = parent.open + parent.name.size() + 2;
      const size_t openEnd = e.open + name.size() + 2;
      if (e.open < parentContent || end > parent.close) return std::nullopt;
      if (!e.alone && (openEnd > parent.close || e.close < openEnd)) {
        return std::nullopt;
      }
    }
    walk.push_back(e);
  }
  const Element& last = walk.back();
  if (attribute) {
    tagsplice::AttributeValue value;
    if (plainAt(last) || !tagsplice::findAttribute(document, last.open,
                                                   pieces.back().name, value) ||
        value.quote == '\0' || replacement.find(value.quote) != npos) {
      return std::nullopt;
    }
    return ContentSpan{value.begin, value.end};
  }
  if (last.alone) return std::nullopt;
  size_t begin = last.open + last.name.size() + 2;
  if (!plainAt(last)) {
    const tagsplice::OpeningTag tag =
        tagsplice::scanOpeningTag(document, last.open);
    if (tag.end == npos || tag.selfClosing) return std::nullopt;
    begin = tag.end;
  }
  if (last.close < begin) return std::nullopt;
  return ContentSpan{begin, last.close};
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\0');
  if (first == std::string::npos) return 0;
  const size_t second = input.find('\0', first + 1);
  if (second == std::string::npos) return 0;
  tagsplice::Options options;
  options.xpath = input.substr(0, first);
  options.replacementText = input.substr(first + 1, second - first - 1);
  std::string document = input.substr(second + 1);
  // A path that starts with 0x01 edits the document as UTF-16LE: its bytes
  // are code units after a byte-order mark, and the model works on their
  // lossless 8-bit form.
  std::string fileBytes = document;
  if (!options.xpath.empty() && options.xpath[0] == '\x01') {
    options.xpath.erase(0, 1);
    fileBytes = "\xFF\xFE" + document;
  }
  // The file's first bytes decide, as they do for the tool.
  const tagsplice::EncodingForm form =
      tagsplice::detectEncoding(fileBytes).form;
  const bool utf16 = form == tagsplice::EncodingForm::kUtf16Le ||
                     form == tagsplice::EncodingForm::kUtf16Be;
  const bool bigEndian = form == tagsplice::EncodingForm::kUtf16Be;
  if (utf16) {
    document.clear();
    if (!tagsplice::workingTextFromUtf16(fileBytes, bigEndian, document)) {
      document.clear();
    }
  }

  const std::optional<ContentSpan> span =
      tagsplice::findContentSpan(document, options.xpath);
  if (span.has_value() != modelSpan(document, options.xpath, "").has_value()) {
    std::abort();
  }
  ContentSpan edit;
  tagsplice::RunReport report;
  report.outcome = tagsplice::findEditSpan(document, options.xpath,
                                           options.replacementText, edit);
  const bool found = report.outcome.ok();
  // The reason under -v: positions located, text made, whatever the input.
  report.xpaths.push_back(options.xpath);
  tagsplice::locate(document, utf16, report.outcome);
  if (tagsplice::describe(report, "tagsplice", "f.xml").empty() && !found) {
    std::abort();
  }
  const std::optional<ContentSpan> model =
      modelSpan(document, options.xpath, options.replacementText);
  if (found != model.has_value()) std::abort();
  if (found) {
    if (edit.begin != model->begin || edit.end != model->end) std::abort();
    if (edit.begin > edit.end || edit.end > document.size()) std::abort();
  }

  // A real run on a real file: the head and the tail around the span stay,
  // and a failed run leaves the file alone.
  static const std::string file = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/tagsplice-fuzz-" +
           std::to_string(::getpid()) + ".xml";
  }();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(fileBytes.data(), static_cast<std::streamsize>(fileBytes.size()));
  }
  options.inputFile = file;
  std::string expected = fileBytes;
  bool shouldEdit = found;
  if (found) {
    const std::string edited = document.substr(0, edit.begin) +
                               options.replacementText +
                               document.substr(edit.end);
    if (utf16) {
      // Odd lengths and arguments that are not UTF-8 cannot be edited.
      expected.clear();
      shouldEdit = fileBytes.size() % 2 == 0 &&
                   tagsplice::isValidUtf8(options.xpath) &&
                   tagsplice::isValidUtf8(options.replacementText) &&
                   tagsplice::utf16FromWorkingText(edited, bigEndian, expected);
      if (!shouldEdit) expected = fileBytes;
    } else {
      expected = edited;
    }
  }
  const bool edited = tagsplice::runEdit(options);
  if (edited != shouldEdit) std::abort();
  if (readFile(file) != expected) std::abort();
  ::unlink(file.c_str());
  return 0;
}
