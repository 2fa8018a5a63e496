// Decoding of one UTF-8 character.
#pragma once

#include <string_view>

#include "base/error.h"

namespace strandel {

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
