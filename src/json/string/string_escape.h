// Strings in records: quoted, with every byte below 0x20, the quotation
// mark, the backslash, "<", ">", "&", U+2028 and U+2029 escaped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/utf8.h"
#include "json/grammar/byte_classes.h"

namespace strandel::json {

// The room writeQuotedString needs for `size` bytes: six output bytes per
// input byte at most, the quotation marks, and slack for whole-block stores.
constexpr size_t quotedStringRoom(size_t size) { return 6 * size + 2 + 16; }

// Writes `bytes`, well-formed UTF-8 (as every string of a built value), as
// a quoted, escaped JSON string at `out`, which has room for
// quotedStringRoom(bytes.size()) bytes; returns the end of the text. The
// memory from `bytes` up to `readable` (at least their end) may be loaded:
// 16 bytes past their end make short strings one block.
char* writeQuotedString(char* out, std::string_view bytes, const char* readable);

// The escape written for a byte below 0x80 that is not written as itself,
// padded to eight bytes so that one store writes it; length 0 for the
// bytes that are written as they are.
struct AsciiEscape {
  char text[8];
  uint8_t length;
};

namespace escape_detail {
constexpr std::array<AsciiEscape, 128> makeAsciiEscapes() {
  std::array<AsciiEscape, 128> escapes{};
  constexpr char kHex[] = "0123456789abcdef";
  auto unicode = [&](int c) {
    return AsciiEscape{{'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF], 0, 0}, 6};
  };
  for (int c = 0; c < 0x80; ++c) {
    if (hasClass(static_cast<uint8_t>(c), byte_class::kEscapedInOutput)) escapes[c] = unicode(c);
  }
  escapes['\b'] = {{'\\', 'b'}, 2};
  escapes['\t'] = {{'\\', 't'}, 2};
  escapes['\n'] = {{'\\', 'n'}, 2};
  escapes['\f'] = {{'\\', 'f'}, 2};
  escapes['\r'] = {{'\\', 'r'}, 2};
  escapes['"'] = {{'\\', '"'}, 2};
  escapes['\\'] = {{'\\', '\\'}, 2};
  return escapes;
}
}  // namespace escape_detail

// The one escape table of written strings, for the bytes below 0x80.
inline constexpr std::array<AsciiEscape, 128> kAsciiEscapes = escape_detail::makeAsciiEscapes();

// U+2028 and U+2029 end lines in some script parsers, so they are escaped.
// Their UTF-8: a lead and a middle byte they share, then a last byte,
// U+2029's one above U+2028's.
inline constexpr uint8_t kSeparatorLead = 0xE2;
inline constexpr uint8_t kSeparatorMiddle = 0x80;
inline constexpr uint8_t kLineSeparatorLast = 0xA8;

// True when the three bytes at `bytes` are U+2028 or U+2029.
inline bool isLineOrParagraphSeparator(const uint8_t* bytes) {
  return bytes[0] == kSeparatorLead && bytes[1] == kSeparatorMiddle &&
         (bytes[2] & 0xFE) == kLineSeparatorLast;
}

// Writes the escape of U+2028 or U+2029, told by its last byte.
inline char* writeSeparatorEscape(char* out, uint8_t lastByte) {
  std::memcpy(out, "\\u202", 5);
  out[5] = static_cast<char>('8' + (lastByte - kLineSeparatorLast));
  return out + 6;
}

// Writes the character `codePoint` (at most U+10FFFF, not a surrogate) as
// a written string holds it and returns the end of its text; eight bytes
// from `out` may be stored to.
[[gnu::always_inline]] inline char* writeCharText(char* out, char32_t codePoint) {
  if (codePoint < 0x80) {
    const AsciiEscape& escape = kAsciiEscapes[codePoint];
    if (escape.length == 0) {
      *out = static_cast<char>(codePoint);
      return out + 1;
    }
    std::memcpy(out, escape.text, 8);
    return out + escape.length;
  }
  if ((codePoint | 1) == 0x2029)
    return writeSeparatorEscape(out, static_cast<uint8_t>(kLineSeparatorLast + (codePoint & 1)));
  return writeUtf8(out, codePoint);
}

}  // namespace strandel::json
