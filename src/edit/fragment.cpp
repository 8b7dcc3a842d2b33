/*
 * Splits markup into its top-level items and rewrites their layout. readFragment checks the whole
 * text first, then lets forEachItem find the items and records the column at which each began;
 * layOut later uses that column to shift an item's lines to another indentation. canonicalMarkup
 * drops layout instead, so the same markup indented in two ways compares equal.
 */
#include "fragment.h"

#include "markup_lexer.h"
#include "xml_chars.h"

namespace tagsplice {
namespace {

// The column (from 0) of `at` on its line of `text`.
size_t columnOf(std::string_view text, size_t at) {
  // At offset 0 there is nothing before to search, and at - 1 would wrap. With a newline at 1 and
  // `at` 4, the column is 4 - 1 - 1 = 2.
  const size_t newline =
      at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  return newline == std::string_view::npos ? at : at - newline - 1;
}

}  // namespace

void forEachItem(std::string_view text, size_t from, size_t to,
                 const std::function<bool(size_t, size_t)>& visit) {
  MarkupLexer lexer(text.substr(0, to), from);
  MarkupToken token;
  size_t depth = 0, begin = 0;
  while (lexer.next(token)) {
    // Set at depth 0 and left alone inside an element, so the end tag that brings the depth back
    // to 0 reports a span from its own start tag.
    if (depth == 0) begin = token.begin;
    if (token.kind == MarkupKind::kStartTag) {
      if (!token.selfClosing) {
        ++depth;
        continue;
      }
      if (depth > 0) continue;
    } else if (token.kind == MarkupKind::kEndTag) {
      if (depth == 0) return;  // what holds them ends
      if (--depth > 0) continue;
    } else if (depth > 0 ||
               (token.kind == MarkupKind::kText &&
                isBlankText(text.substr(token.begin, token.end - token.begin)))) {
      continue;
    }
    if (!visit(begin, token.end)) return;
  }
}

Outcome readFragment(std::string_view text, std::vector<FragmentItem>& items) {
  items.clear();
  Outcome checked = checkNewContent(text);
  if (!checked.ok()) return checked;
  bool element = false;
  forEachItem(text, 0, text.size(), [&](size_t begin, size_t end) {
    FragmentItem item;
    item.text = std::string(text.substr(begin, end - begin));
    item.base = columnOf(text, begin);
    // Not a comment, PI or CDATA section, nor text.
    item.element = text[begin] == '<' && text[begin + 1] != '!' &&
                   text[begin + 1] != '?';
    element = element || item.element;
    items.push_back(std::move(item));
    return true;
  });
  if (!element) {
    return Outcome::unsafe(UnsafeWhat::kNoElement);
  }
  return Outcome::success();
}

std::string layOut(const FragmentItem& item, std::string_view indent,
                   std::string_view lineEnd) {
  std::string out;
  const std::string_view text = item.text;
  size_t at = 0;
  while (true) {
    size_t newline = text.find('\n', at);
    std::string_view line = text.substr(at, newline == std::string_view::npos
                                                ? std::string_view::npos
                                                : newline - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (at > 0) {
      size_t blanks = 0;
      while (blanks < line.size() && isIndentBlank(line[blanks])) ++blanks;
      if (blanks < line.size() && line[blanks] == '<') {
        // Blanks beyond the item's column are its inner nesting and stay: with base 4 and an
        // indent of 2, a line with 6 blanks loses 4, keeps 2 and ends with 4.
        line.remove_prefix(blanks < item.base ? blanks : item.base);
        out += indent;
      }
    }
    out += line;
    if (newline == std::string_view::npos) break;
    out += lineEnd;
    at = newline + 1;
  }
  return out;
}

std::string canonicalMarkup(std::string_view markup) {
  std::string out;
  MarkupLexer lexer(markup);
  MarkupToken token;
  size_t done = 0;
  while (lexer.next(token)) {
    const std::string_view piece =
        markup.substr(token.begin, token.end - token.begin);
    if (token.kind == MarkupKind::kText && isBlankText(piece)) {
      done = token.end;
      continue;
    }
    for (char c : piece) {
      if (c != '\r') out += c;
    }
    done = token.end;
  }
  // Text the lexer did not get through, as after an error, is kept as well, so a difference there
  // still shows.
  for (char c : markup.substr(done)) {
    if (c != '\r') out += c;
  }
  return out;
}

}  // namespace tagsplice
