// The white-space skip in front of a top-level value.
#pragma once

#include "base/error.h"
#include "base/result.h"
#include "base/utf8.h"

namespace strandel {

// The Unicode White_Space set (25 code points). Wider than the four bytes
// that count as white space inside a value or a top-level array.
constexpr bool isUnicodeWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Skips white-space characters and returns the first other one, pushed back
// so the next bytes read begin with it; or the source's failure (end of
// input included). `CharSource` is anything with readChar() and pushBack().
template <typename CharSource>
Result<char32_t> peekFirstNonSpaceChar(CharSource& source) {
  for (;;) {
    DecodedChar c = source.readChar();
    if (!c.error.ok()) return std::move(c.error);
    if (isUnicodeWhiteSpace(c.codePoint)) continue;
    if (Error e = source.pushBack(); !e.ok()) return e;
    return c.codePoint;
  }
}

}  // namespace strandel
