// Where a string's body ends: the one reader of a string body's extent,
// for everything that must know it before the string is rewritten.
#pragma once

#include <cstdint>

#include "json/grammar/byte_classes.h"
#include "json/string/string_unescape.h"

namespace strandel::json {

struct BodyEnd {
  enum Kind : uint8_t {
    Closed,   // `at` is the closing quotation mark
    Cut,      // the text ends first; the body is checked up to `at`, where
              // a look at more text takes up again (an escape, or the end)
    Refused,  // `at` is a control byte or the start of a malformed escape
  };
  const char* at;
  Kind kind;
};

// The body from `p` on, checked up to its closing quotation mark: every
// escape whole and known, no control byte.
inline BodyEnd findBodyEnd(const char* p, const char* end) {
  for (;;) {
    p = skipStringBody(p, end);
    if (p >= end) return {end, BodyEnd::Cut};
    const auto byte = static_cast<uint8_t>(*p);
    if (byte == '"') return {p, BodyEnd::Closed};
    if (byte < 0x20) return {p, BodyEnd::Refused};
    // A backslash: its escape must be whole and known.
    if (end - p < 2) return {p, BodyEnd::Cut};
    const auto letter = static_cast<uint8_t>(p[1]);
    if (letter != 'u') {
      if (unescape::kLetterByte[letter] == 0) return {p, BodyEnd::Refused};
      p += 2;
      continue;
    }
    const unescape::UnicodeEscape escape = unescape::readUnicodeEscape(
        reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(end));
    if (escape.length == 0) return {p, BodyEnd::Cut};
    if (escape.length < 0) return {p, BodyEnd::Refused};
    p += escape.length;
  }
}

}  // namespace strandel::json
