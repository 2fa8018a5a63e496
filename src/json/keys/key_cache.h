// Keys met before, so that a key met again is parsed by two word compares:
// objects in a stream mostly repeat a few keys, and each costs the parse a
// look at its every byte, its prefix and its colon. What the cache holds
// changes only the speed of a parse, never its result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/grammar/byte_classes.h"

namespace strandel::json {

class KeyCache {
 public:
  // The longest key kept: with its closing quotation mark and its colon, it
  // fills the 16 bytes that are compared.
  static constexpr size_t kMaxKeySize = 14;

  // What a kept key gives the parse.
  struct Hit {
    size_t size;      // of the key's bytes
    uint64_t prefix;  // keyPrefix of the key
  };

  // The kept key whose bytes, closing quotation mark and colon stand at
  // `body`, or nullptr. The 16 bytes from `body` on must lie in the text,
  // so that whatever matches them is there whole.
  [[gnu::always_inline]] const Hit* match(const char* body) const {
    const uint64_t first = loadWord(body);
    const uint64_t second = loadWord(body + 8);
    const size_t place = slot(first);
    if (entries_[place].holds(first, second)) [[likely]] {
      return &entries_[place];
    }
    // Its pair's other place, where a key is kept when the first is taken.
    const Entry& other = entries_[place ^ 1];
    return other.holds(first, second) ? &other : nullptr;
  }

  // Keeps the key of `size` bytes (at most kMaxKeySize) at `body`, bytes
  // that need no escaping, followed by its closing quotation mark and a
  // colon; 16 bytes from `body` on must be loadable.
  void remember(const char* body, size_t size, uint64_t prefix) {
    // Two keys of the same place both stay, the second in the pair's other
    // place, when that one holds none; a third replaces the first.
    const size_t place = slot(loadWord(body));
    const bool taken = entries_[place].kept && !entries_[place ^ 1].kept;
    Entry& entry = entries_[taken ? place ^ 1 : place];
    entry.kept = true;
    const size_t compared = size + 2;
    entry.care[0] = compared >= 8 ? ~uint64_t{0} : (uint64_t{1} << 8 * compared) - 1;
    entry.care[1] = compared <= 8    ? 0
                    : compared >= 16 ? ~uint64_t{0}
                                     : (uint64_t{1} << 8 * (compared - 8)) - 1;
    entry.text[0] = loadWord(body) & entry.care[0];
    entry.text[1] = loadWord(body + 8) & entry.care[1];
    entry.size = size;
    entry.prefix = prefix;
  }

 private:
  // By the first three bytes, which belong to the key, its quotation mark
  // and its colon whatever its size, but for the empty key.
  static size_t slot(uint64_t first) {
    return static_cast<size_t>(((first & 0xFFFFFF) * 0x9E3779B97F4A7C15) >> (64 - kSlotBits));
  }
  static constexpr int kSlotBits = 8;

  struct Entry : Hit {
    Entry() : Hit{0, 0} {}
    [[gnu::always_inline]] bool holds(uint64_t first, uint64_t second) const {
      return (((first & care[0]) ^ text[0]) | ((second & care[1]) ^ text[1])) == 0;
    }
    // The bytes compared (care) and what they must be (text), as loadWord
    // gives them. An entry never written holds the empty key: a quotation
    // mark and a colon.
    uint64_t text[2] = {uint64_t{'"'} | uint64_t{':'} << 8, 0};
    uint64_t care[2] = {0xFFFF, 0};
    bool kept = false;  // written by remember
  };
  Entry entries_[size_t{1} << kSlotBits];
};

}  // namespace strandel::json
