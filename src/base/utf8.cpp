// Decoding one UTF-8 character.
#include "base/utf8.h"

namespace strandel {

DecodedChar decodeUtf8(std::string_view bytes, bool* complete) {
  *complete = true;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, Error()};
  const DecodedChar invalid{0xFFFD, 1, Error()};
  int length;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return invalid;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) >= n) {
      *complete = false;  // a valid prefix cut short
      return invalid;
    }
    unsigned char b = p[i];
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return invalid;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, length, Error()};
}

}  // namespace strandel
