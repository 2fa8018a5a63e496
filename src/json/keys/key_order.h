// The order in which an object's members are written: by the bytes of
// their keys, and of members with equal keys only the last one in the text.
// The general path and the quick lane both order members here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "json/simd/cpu_features.h"

namespace strandel::json {

// One member to order: the first bytes of its key and where the member
// starts, in the caller's own measure (a word index, a place), which must
// grow with the member's place in the text.
struct KeyRecord {
  uint64_t prefix;  // keyPrefix of the key
  uint64_t start;
};

// The bytes of the key of the member at `start`. Only keys with equal
// prefixes are looked at, so a call through a pointer costs little.
struct KeySource {
  std::string_view (*bytes)(const void* context, uint64_t start);
  const void* context;
  std::string_view operator()(uint64_t start) const { return bytes(context, start); }
};

// The bytes of a prefix that belong to a key of 0 to 8 or more bytes.
inline constexpr uint64_t kKeyBytes[9] = {0,
                                          0xFF00'0000'0000'0000,
                                          0xFFFF'0000'0000'0000,
                                          0xFFFF'FF00'0000'0000,
                                          0xFFFF'FFFF'0000'0000,
                                          0xFFFF'FFFF'FF00'0000,
                                          0xFFFF'FFFF'FFFF'0000,
                                          0xFFFF'FFFF'FFFF'FF00,
                                          0xFFFF'FFFF'FFFF'FFFF};

// The first eight bytes of a key as a big-endian number, zero-padded: keys
// that differ there compare like their prefixes. Eight bytes from `key` on
// must be loadable.
inline uint64_t loadPrefix(const char* key, size_t size) {
  uint64_t prefix;
  std::memcpy(&prefix, key, 8);
  if constexpr (std::endian::native == std::endian::little) prefix = __builtin_bswap64(prefix);
  return prefix & kKeyBytes[size < 8 ? size : 8];  // the bytes after the key count as zeros
}

// The same for a key in memory that ends at `readable`.
inline uint64_t keyPrefix(const char* key, size_t size, const char* readable) {
  if (readable - key >= 8) [[likely]] {
    return loadPrefix(key, size);
  }
  uint64_t prefix = 0;
  for (size_t i = 0; i < size && i < 8; ++i) {
    prefix |= static_cast<uint64_t>(static_cast<uint8_t>(key[i])) << (56 - 8 * i);
  }
  return prefix;
}

// The most records rankKeys takes.
inline constexpr size_t kRankedKeys = 32;

// The most records rankFew takes.
inline constexpr size_t kFewKeys = 4;

// Ranks a few records (at most kFewKeys) by their whole prefixes with plain
// compares, below the fixed cost of the vector counts; like them it takes
// no branch on the keys. False when two prefixes are equal.
[[gnu::always_inline]] inline bool rankFew(const KeyRecord* records, size_t n, uint8_t* order) {
  uint64_t prefix[kFewKeys];
  for (size_t i = 0; i < n; ++i) prefix[i] = records[i].prefix;
  size_t below[kFewKeys] = {};
  size_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) below[i] += prefix[j] < prefix[i];
    sum += below[i];
  }
  if (sum != n * (n - 1) / 2) return false;
  for (size_t i = 0; i < n; ++i) order[below[i]] = static_cast<uint8_t>(i);
  return true;
}

// rankKeys for what rankFew does not take: more than kFewKeys records, or
// a few of which two prefixes are equal.
size_t rankManyKeys(const KeyRecord* records, size_t n, uint8_t* order, KeySource keys);

// Orders n <= kRankedKeys records, in any order, by counting for each the
// keys below it: writes the indices of the records of the members to
// write, in key order, to `order` and returns how many there are, fewer
// than n when a key stands more than once. A few distinct prefixes are
// ranked inline.
inline size_t rankKeys(const KeyRecord* records, size_t n, uint8_t* order, KeySource keys) {
  if (n <= kFewKeys && rankFew(records, n, order)) return n;
  return rankManyKeys(records, n, order, keys);
}
// The same with the vector instructions of `level` at most, for tests.
size_t rankKeys(const KeyRecord* records, size_t n, uint8_t* order, KeySource keys,
                cpu::SimdLevel level);

// Orders any number of records, in any order, by sorting them in place:
// the records of the members to write are then the last ones of the range,
// in key order; returns how many there are.
size_t sortKeys(KeyRecord* records, size_t n, KeySource keys);

}  // namespace strandel::json
