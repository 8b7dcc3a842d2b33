/*
 * Builds the JSON array of matches by appending to one string: matchesJson lays out the objects,
 * appendJsonString quotes and escapes each text in them, and appendCodePoint writes the characters
 * that need a numeric escape.
 */
#include "match_report.h"

#include <cstdio>
#include <map>

#include "utf8.h"

namespace tagsplice {

namespace {

void appendCodePoint(unsigned value, std::string& out) {
  char escaped[16];
  // A JSON escape holds 16 bits, so a larger code point becomes a surrogate pair. U+1F600 less
  // 0x10000 is 0xF600; its top bits 0x3D give d83d and its low ten bits 0x200 give de00.
  if (value >= 0x10000) {
    value -= 0x10000;
    std::snprintf(escaped, sizeof escaped, "\\u%04x\\u%04x",
                  0xD800 + (value >> 10), 0xDC00 + (value & 0x3FF));
  } else {
    std::snprintf(escaped, sizeof escaped, "\\u%04x", value);
  }
  out += escaped;
}

}  // namespace

void appendJsonString(std::string_view text, std::string& out) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      appendCodePoint(c, out);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // A lone surrogate of the working text is a character too.
      uint32_t value = 0;
      size_t length = 0;
      // A failed decode consumes one byte and writes its value, 0xFF as 00ff, so the loop still
      // advances. The continue skips the ++i, as i has already moved.
      const bool decoded = decodeUtf8(text, i, true, value, length);
      appendCodePoint(decoded ? value : c, out);
      i += decoded ? length : 1;
      continue;
    }
    ++i;
  }
  out += '"';
}

std::string matchesJson(const std::vector<MatchEntry>& entries) {
  std::string out = "[";
  for (size_t k = 0; k < entries.size(); ++k) {
    const MatchEntry& entry = entries[k];
    out += k == 0 ? "\n" : ",\n";
    out += "{\"path\": ";
    appendJsonString(entry.path, out);
    out += ", \"name\": ";
    appendJsonString(entry.name, out);
    out += ", \"value\": ";
    appendJsonString(entry.value, out);
    out += ", \"attributes\": {";
    for (size_t a = 0; a < entry.attributes.size(); ++a) {
      if (a > 0) out += ", ";
      appendJsonString(entry.attributes[a].first, out);
      out += ": ";
      appendJsonString(entry.attributes[a].second, out);
    }
    out += "}}";
  }
  // An empty list gives "[]" on one line.
  out += entries.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace tagsplice
