// What a stream remembers of the keys it met: each short key with its
// quotation mark and colon, and whole key sequences of flat records. One
// is kept per stream and lent to whichever way builds or writes the next
// value, so a key learned at the top level is known inside a value too.
// What it holds changes only the speed of a conversion, never its result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/keys/key_cache.h"

namespace strandel::json {

// The keys of an object met before, in text order, each with the byte in
// front of it (the opening brace or a comma) and the colon after it, and
// the order that sorts them: an object whose members start with the same
// heads, with no white space, needs no look at each key and no sort.
struct KeyShape {
  // The most members a shape holds.
  static constexpr size_t kMaxMembers = 32;
  // The most bytes of a head: the byte in front of a key, the key in
  // quotation marks and the colon after it.
  static constexpr size_t kMaxHeadSize = 16;
  struct Head {
    char bytes[kMaxHeadSize];  // the head, then zeros
    uint64_t ignored;          // a bit for each byte after the head, bit i for byte i
    uint64_t size;
  };
  Head heads[kMaxMembers];
  uint8_t order[kMaxMembers];  // text places in key order
  uint8_t count = 0;           // none kept
  bool ordered = false;        // the keys come in key order
};

struct KeyMemory {
  KeyCache keys;
  KeyShape shapes[8];  // by the low bits of the first byte of the first key
  KeyShape& shapeFor(const char* objectStart) {
    return shapes[static_cast<uint8_t>(objectStart[2]) & 7];
  }
};

}  // namespace strandel::json
