#include "match_report.h"

#include <cstdio>
#include <map>


namespace tagsplice {

namespace {

void appendCodePoint(unsigned value, std::string& out) {
  char escaped[16];
  if (value >= 0x10000) {
    value -= 0x10000;
    std::snprintf(escaped, sizeof escaped, "\\u%04x\\u%04x",
                  0xD800 + (value >> 10), 0xDC00 + (value & 0x3FF));
  } else {
    std::snprintf(escaped, sizeof escaped, "\\u%04x", value);
  }
  out += escaped;
}

// The length of the UTF-8 sequence at text[i] and its code point; 0 when
// the bytes there are not one.
size_t utf8At(std::string_view text, size_t i, unsigned& value) {
  const unsigned char b = static_cast<unsigned char>(text[i]);
  size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (b >= 0xF5 || length == 0 || i + length > text.size()) return 0;
  value = b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    value = (value << 6) | (c & 0x3F);
  }
  const bool shortest = length == 2 || (length == 3 && value >= 0x800) ||
                        (length == 4 && value >= 0x10000);
  return shortest && value <= 0x10FFFF ? length : 0;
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
      unsigned value = 0;
      const size_t length = utf8At(text, i, value);
      appendCodePoint(length == 0 ? c : value, out);
      i += length == 0 ? 1 : length;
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
  out += entries.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace tagsplice
