// UTF-8: which byte sequences are well-formed, and the decoding and
// encoding of one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace strandel {

inline bool isUtf8Continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that begins at p with a byte
// from 0x80 up, or 0 when the bytes there do not form one before `end`:
// no overlong forms, no encoded surrogates, nothing above U+10FFFF.
inline size_t wellFormedUtf8Length(const uint8_t* p, const uint8_t* end) {
  size_t available = static_cast<size_t>(end - p);
  uint8_t lead = p[0];
  if (lead >= 0xC2 && lead <= 0xDF) return available >= 2 && isUtf8Continuation(p[1]) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
    uint8_t high = lead == 0xED ? 0x9F : 0xBF;
    return available >= 3 && p[1] >= low && p[1] <= high && isUtf8Continuation(p[2]) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
    uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
    return available >= 4 && p[1] >= low && p[1] <= high && isUtf8Continuation(p[2]) &&
                   isUtf8Continuation(p[3])
               ? 4
               : 0;
  }
  return 0;
}

// Writes `codePoint` (at most U+10FFFF, not a surrogate) in UTF-8 at `out`
// and returns the end of its bytes.
inline char* writeUtf8(char* out, char32_t codePoint) {
  if (codePoint < 0x80) {
    *out++ = static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    *out++ = static_cast<char>(0xC0 | codePoint >> 6);
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *out++ = static_cast<char>(0xE0 | codePoint >> 12);
    *out++ = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | codePoint >> 18);
    *out++ = static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

// One decoded character: U+FFFD with size 1 for anything ill-formed.
struct DecodedChar {
  char32_t codePoint = 0;
  int size = 0;  // 0 only when a failure or end of input is returned
  Error error;
};

// Decodes one character from the front of `bytes` (non-empty). A
// well-formed sequence is in shortest form, not a surrogate and at most
// U+10FFFF. `complete` is false when the bytes are a valid but cut-short
// prefix of a sequence, so that more bytes could still make a character.
DecodedChar decodeUtf8(std::string_view bytes, bool* complete);

}  // namespace strandel
