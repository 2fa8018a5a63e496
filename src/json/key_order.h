// The order in which an object's members are written: by the bytes of
// their keys, and of members with equal keys only the last one in the text.
// The general path and the quick lane both order members here.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace strandel::json {

// One key of an object, in text order.
struct KeyRef {
  uint64_t prefix;  // the first eight key bytes, big-endian, zero-padded (keyPrefix)
  const char* key;
  size_t size;
  uint32_t place;  // in the text: the i-th key has place i
};

// The first eight bytes of a key as a big-endian number, zero-padded: keys
// that differ there compare like their prefixes. `readable` is the end of
// the memory the key lies in, so short keys can be loaded whole too.
inline uint64_t keyPrefix(const char* key, size_t size, const char* readable) {
  uint64_t prefix = 0;
  if (readable - key >= 8) {
    std::memcpy(&prefix, key, 8);
    if constexpr (std::endian::native == std::endian::little) prefix = __builtin_bswap64(prefix);
    if (size >= 8) return prefix;
    return size == 0 ? 0 : prefix & ~uint64_t{0} << (64 - 8 * size);
  }
  for (size_t i = 0; i < size && i < 8; ++i) {
    prefix |= static_cast<uint64_t>(static_cast<uint8_t>(key[i])) << (56 - 8 * i);
  }
  return prefix;
}

// <0, 0 or >0 as `a` comes before, with or after `b` in byte order.
int compareKeys(const KeyRef& a, const KeyRef& b);

// Orders the keys of objects. Objects of one kind repeat their keys, so the
// order of key sequences seen lately is remembered; what is remembered
// changes only the speed, never the order.
class KeyOrder {
 public:
  struct Order {
    // The places of the members to write, in key order; empty when the
    // keys are already in key order, each once (write them as they stand).
    std::span<const uint32_t> places;
    bool repeatedKeys;  // some key stands more than once (only its last member is listed)
  };

  // `keys` are an object's keys in text order; they may be left in another
  // order. The result is valid until the next call.
  Order order(std::span<KeyRef> keys);

  // Gives back scratch memory that one huge object made grow.
  void trim();

 private:
  // The key order of an object lately seen, by its keys in text order.
  struct Shape {
    uint64_t hash = 0;
    bool kept = false;  // false: only the hash was seen, once
    std::vector<uint64_t> prefixes;
    std::vector<size_t> sizes;
    std::string tails;            // the bytes after the first eight of each key
    std::vector<uint32_t> order;  // places in the text, in key order
  };
  static constexpr size_t kShapes = 16;

  static bool sameKeys(const Shape& shape, std::span<const KeyRef> keys);
  void remember(Shape& shape, std::span<const KeyRef> keys, std::span<const uint32_t> order);

  std::array<Shape, kShapes> shapes_;
  std::vector<KeyRef> sorted_;
  std::vector<uint32_t> order_;
};

}  // namespace strandel::json
