// Showing texts and characters in messages.
#include "base/quoted_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "base/utf8.h"

namespace strandel {
namespace {

// Turns text into a form that shows plainly inside a message. quote walks its input from the
// front, one character at a time: a byte that does not begin well-formed UTF-8 becomes \xNN, and
// the rest goes through appendShownChar, which picks a backslash, the character itself or an
// escape. isPrintable settles the last choice by searching a table of ranges.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Must stay in ascending order without overlaps, both ends inclusive, because isPrintable searches
// it by halving.
constexpr CodePointRange kPrintableRanges[] = {
#include "base/printable_table.inc"
};

constexpr char kHexDigits[] = "0123456789abcdef";

void appendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

void appendEscapedCharacter(std::string& out, char32_t c) {
  // Bell through carriage return (7..13) have letter escapes.
  if (c >= '\a' && c <= '\r') {
    out.push_back('\\');
    // The string is indexed from 7: a line feed is 10, so index 3 gives 'n'.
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

void appendShownChar(std::string& out, char32_t c, char delimiter) {
  if (c == static_cast<char32_t>(delimiter) || c == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(c));
  } else if (isPrintable(c)) {
    char bytes[4];
    out.append(bytes, writeUtf8(bytes, c));
  } else {
    appendEscapedCharacter(out, c);
  }
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  while (!text.empty()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // wellFormedUtf8Length expects a lead byte from 0x80 up and returns 0 for ASCII, so ASCII gets
    // its length here.
    const size_t length = bytes[0] < 0x80 ? 1 : wellFormedUtf8Length(bytes, bytes + text.size());
    if (length == 0) {
      out += "\\x";
      appendHex(out, bytes[0], 2);
      // Only one byte is dropped, so a good character right after a stray byte is still shown as
      // itself.
      text.remove_prefix(1);
      continue;
    }
    bool complete;
    appendShownChar(out, decodeUtf8(text, &complete).codePoint, '"');
    text.remove_prefix(length);
  }
  out.push_back('"');
  return out;
}

}  // namespace strandel
