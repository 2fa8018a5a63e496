// String literal bodies to well-formed UTF-8: escapes are resolved, and
// every byte at which no well-formed UTF-8 sequence begins becomes U+FFFD.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/grammar/byte_classes.h"

namespace strandel::json {

// The bytes between the quotation marks of an accepted string literal,
// unescaped to well-formed UTF-8 into `out`, which has room for
// 3 * escaped.size() bytes. Returns the number of bytes written.
size_t unescapeString(std::string_view escaped, char* out);

// The same for the body of a literal that starts at `body` in text ending
// at `end`, which nothing needs to have checked: unescapes up to the
// closing quotation mark, which *close is set to. When the text ends first
// (also inside an escape) *close is `end`; at a control byte or an escape
// that JSON does not have it is nullptr, and what was written is of no
// use. `out` has room for 3 * (end - body) bytes.
size_t unescapeStringUntilQuote(const char* body, const char* end, char* out, const char** close);

// What the escapes of a string body and its bytes from 0x80 up stand for,
// for every reader of bodies.
namespace unescape {

// A byte from 0x80 up at which no well-formed UTF-8 sequence
// (wellFormedUtf8Length) begins stands for this character, alone: decoding
// goes on at the next byte. An escaped surrogate left unpaired stands for
// it too.
inline constexpr char32_t kReplacement = 0xFFFD;

namespace detail {
constexpr std::array<uint8_t, 256> makeLetterBytes() {
  std::array<uint8_t, 256> bytes{};
  bytes['"'] = '"';
  bytes['\\'] = '\\';
  bytes['/'] = '/';
  bytes['b'] = '\b';
  bytes['f'] = '\f';
  bytes['n'] = '\n';
  bytes['r'] = '\r';
  bytes['t'] = '\t';
  return bytes;
}

constexpr std::array<int8_t, 256> makeHexValues() {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; ++c) {
    values[c] = static_cast<int8_t>(
        isHexDigit(static_cast<uint8_t>(c)) ? (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10) : -1);
  }
  return values;
}
inline constexpr std::array<int8_t, 256> kHexValue = makeHexValues();

// The value of four hexadecimal digits, or a negative number when one of
// the bytes is no such digit.
inline int readHex4(const uint8_t* p) {
  return kHexValue[p[0]] * 4096 | kHexValue[p[1]] * 256 | kHexValue[p[2]] * 16 | kHexValue[p[3]];
}
}  // namespace detail

// The byte that each one-letter escape stands for, by the letter after the
// backslash; the quotation mark, backslash and slash stand for themselves.
// Zero for every letter that begins no escape ("u" included: it is read
// apart, by readUnicodeEscape).
inline constexpr std::array<uint8_t, 256> kLetterByte = detail::makeLetterBytes();

// A "\u" escape: the character it stands for and how many bytes it takes.
struct UnicodeEscape {
  char32_t codePoint;
  // 6, or 12 for a surrogate pair; 0 when the text ends inside the escape;
  // -1 when one of its four digits is no hexadecimal digit.
  int length;
};

// Reads the "\u" escape whose backslash is at `p`, in text ending at `end`.
// A high surrogate followed by the escape of a low one makes one character
// of the two; any other surrogate stands for U+FFFD, and an escape after it
// is read by itself.
[[gnu::always_inline]] inline UnicodeEscape readUnicodeEscape(const uint8_t* p,
                                                              const uint8_t* end) {
  if (end - p < 6) return {0, 0};
  const int high = detail::readHex4(p + 2);
  if (high < 0) return {0, -1};
  auto codePoint = static_cast<char32_t>(high);
  int length = 6;
  if (codePoint >= 0xD800 && codePoint <= 0xDBFF && end - p >= 12 && p[6] == '\\' && p[7] == 'u') {
    const int low = detail::readHex4(p + 8);
    if (low < 0) return {0, -1};
    if (low >= 0xDC00 && low <= 0xDFFF) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
      length = 12;
    }
  }
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) codePoint = kReplacement;
  return {codePoint, length};
}

}  // namespace unescape

}  // namespace strandel::json
