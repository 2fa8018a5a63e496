// The caches of the quick lane for records: short keys and key sequences
// met before. What they hold changes only the speed of the lane, never its
// result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/keys/key_cache.h"

namespace strandel::json {

// The most members an object may have to take the quick lane.
inline constexpr size_t kMaxFlatMembers = 32;

// Short keys and key sequences met before, so that a key met again needs no
// look at each of its bytes. What it holds changes only the speed of the
// lane, never its result. Keep one for a stream of objects.
struct FlatKeyCache {
  struct Entry {
    uint64_t word = 1;     // the body and the closing quotation mark, as loadWord gives them
    uint64_t mask = 0;     // the bytes of `word` that count; with none it matches nothing
    uint32_t keySize = 0;  // with both quotation marks
  };
  Entry entries[16];  // by the low bits of the first byte after the opening quotation mark

  // The keys of an object met before, in text order, each with the byte in
  // front of it (the opening brace or a comma) and the colon after it, and
  // the order that sorts them: an object whose members start with the same
  // heads, with no white space, needs no look at each key and no sort.
  struct Shape {
    struct Head {
      uint64_t words[2];  // 16 bytes as loadWord gives them
      uint64_t masks[2];  // the bytes of `words` that count
    };
    Head heads[kMaxFlatMembers];
    uint8_t headSizes[kMaxFlatMembers];
    uint8_t order[kMaxFlatMembers];  // text places in key order
    uint8_t count = 0;               // none kept
    bool ordered = false;            // the keys come in key order
  };
  Shape shapes[8];  // by the low bits of the first byte of the first key
  // Keys with their colon, for objects whose key sequences vary.
  KeyCache withColons;
};

// Whether to try the lane on the next object: after several objects in a
// row that it could not take, it is tried for one in 32 only, since a
// stream mostly holds values of one kind and a failed try costs.
class FlatLaneTries {
 public:
  bool open() { return misses_ < 4 || (++misses_ & 31) == 0; }
  void took() { misses_ = 0; }
  void missed() { ++misses_; }

 private:
  uint32_t misses_ = 0;  // objects in a row the lane did not take
};

}  // namespace strandel::json
