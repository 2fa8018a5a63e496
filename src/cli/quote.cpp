#include "cli/quote.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace strandel::cli {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

constexpr CodePointRange kPrintableRanges[] = {
#include "cli/printable_table.inc"
};

constexpr char kHexDigits[] = "0123456789abcdef";

// Decodes one well-formed UTF-8 sequence at the front of `text` (no overlong
// forms, no surrogates, nothing above U+10FFFF). Returns its length, or 0
// when the first byte does not start one.
size_t decodeUtf8(std::string_view text, char32_t& out) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  char32_t c = b0 & (0xFF >> (length + 1));
  c = (c << 6) | (byte(1) & 0x3F);
  for (size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  out = c;
  return length;
}

void appendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

void appendEscapedCharacter(std::string& out, char32_t c) {
  // Bell through carriage return (7..13) have letter escapes.
  if (c >= '\a' && c <= '\r') {
    out.push_back('\\');
    out.push_back("abtnvfr"[c - '\a']);
    return;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\x";
    appendHex(out, c, 2);
  } else if (c <= 0xFFFF) {
    out += "\\u";
    appendHex(out, c, 4);
  } else {
    out += "\\U";
    appendHex(out, c, 8);
  }
}

}  // namespace

bool isPrintable(char32_t c) {
  // The first range whose end is not below c is the only one that can hold it.
  const auto* it = std::lower_bound(std::begin(kPrintableRanges), std::end(kPrintableRanges), c,
                                    [](const CodePointRange& r, char32_t v) { return r.last < v; });
  return it != std::end(kPrintableRanges) && it->first <= c;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  while (!text.empty()) {
    char32_t c;
    const size_t length = decodeUtf8(text, c);
    if (length == 0) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text.front()), 2);
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (isPrintable(c)) {
      out.append(text.substr(0, length));
    } else {
      appendEscapedCharacter(out, c);
    }
    text.remove_prefix(length);
  }
  out.push_back('"');
  return out;
}

}  // namespace strandel::cli
