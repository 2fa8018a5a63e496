// The portable width: a block of eight bytes in one 64-bit word, each
// comparison done on all of them at once with carries kept inside their
// bytes (SWAR). Every byte of a result is 0x80 or 0; the bit masks take
// the top bit of each byte, as the vector widths do. No table lookup.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace strandel::simd {

struct Scalar {
  static constexpr size_t kBytes = 8;
  static constexpr bool kLookup16 = false;
  using Bits = uint32_t;

  static constexpr uint64_t kOnes = 0x0101010101010101;
  static constexpr uint64_t kHigh = 0x8080808080808080;
  static constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;

  uint64_t v;  // the first byte in memory is the lowest

  [[gnu::always_inline]] static Scalar load(const void* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return {word};
  }
  [[gnu::always_inline]] void store(void* p) const {
    uint64_t word = v;
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(p, &word, sizeof word);
  }
  [[gnu::always_inline]] static Scalar splat(uint8_t byte) { return {kOnes * byte}; }

  [[gnu::always_inline]] Scalar operator|(Scalar o) const { return {v | o.v}; }
  [[gnu::always_inline]] Scalar operator&(Scalar o) const { return {v & o.v}; }
  [[gnu::always_inline]] Scalar operator^(Scalar o) const { return {v ^ o.v}; }
  [[gnu::always_inline]] Scalar orEach(uint8_t byte) const { return {v | kOnes * byte}; }
  // Each byte less `byte`, without a borrow across bytes.
  [[gnu::always_inline]] Scalar minus(uint8_t byte) const {
    const uint64_t b = kOnes * byte;
    return {((v | kHigh) - (b & kLow7)) ^ ((v ^ ~b) & kHigh)};
  }

  // The bytes equal to `byte`: (x & 0x7F) + 0x7F sets the top bit exactly
  // when one of the low seven bits is set, so no carry leaves a byte.
  [[gnu::always_inline]] Scalar eq(uint8_t byte) const {
    const uint64_t x = v ^ kOnes * byte;
    return {~(((x & kLow7) + kLow7) | x) & kHigh};
  }
  // The bytes below `byte`, unsigned: of the low seven bits, adding
  // 0x80 - limit sets the top bit exactly when they reach the limit.
  [[gnu::always_inline]] Scalar below(uint8_t byte) const {
    if (byte <= 0x80) return {~(((v & kLow7) + kOnes * (0x80 - byte)) | v) & kHigh};
    // Above 0x80: the bytes below 0x80, and of the others those whose low
    // seven bits are below byte - 0x80.
    return {(~v | ~((v & kLow7) + kOnes * (0x100 - byte))) & kHigh};
  }
  [[gnu::always_inline]] Scalar atMost(uint8_t byte) const {
    return byte == 0xFF ? Scalar{kHigh} : below(static_cast<uint8_t>(byte + 1));
  }
  // Compared as signed bytes: with the top bits flipped they compare as
  // unsigned ones.
  [[gnu::always_inline]] Scalar signedBelow(int8_t byte) const {
    return Scalar{v ^ kHigh}.below(static_cast<uint8_t>(static_cast<uint8_t>(byte) ^ 0x80));
  }
  [[gnu::always_inline]] Scalar signedAbove(int8_t byte) const {
    return {(Scalar{v ^ kHigh}.atMost(static_cast<uint8_t>(static_cast<uint8_t>(byte) ^ 0x80)).v) ^
            kHigh};
  }

  // A bit for the top bit of each byte, bit i for the i-th byte: the
  // multiplication gathers them into the top byte, its partial products
  // never meeting.
  [[gnu::always_inline]] Bits bits() const {
    return static_cast<Bits>((((v & kHigh) >> 7) * 0x0102040810204080) >> 56);
  }
};

}  // namespace strandel::simd
