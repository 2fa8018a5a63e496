// Decimal digits of integers in whole blocks: eight at a time in one 64-bit
// word, sixteen at a time in one SSE2 register where SSE2 is built.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "json/simd/block.h"

namespace strandel::json {

inline constexpr uint64_t kEveryByte = 0x0101010101010101;

// The eight decimal digits of v < 10^8 as byte values 0-9, the first digit
// in the lowest byte. The halves, then quarters, then digits are split in
// parallel lanes by multiplying with scaled reciprocals of 100 and 10.
[[gnu::always_inline]] inline uint64_t eightDigitValues(uint64_t v) {
  uint64_t x = (v / 10000) | (v % 10000) << 32;
  const uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007F;
  x = hundreds | (x - hundreds * 100) << 16;
  const uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000F;
  return tens | (x - tens * 10) << 8;
}

// Writes eight digit values as text, the first digit first.
[[gnu::always_inline]] inline void storeDigits(char* out, uint64_t values) {
  uint64_t text = values + '0' * kEveryByte;
  if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap64(text);
  std::memcpy(out, &text, 8);
}

// The high bit of every byte of digit values that is not zero.
[[gnu::always_inline]] inline uint64_t nonZeroBytes(uint64_t values) {
  return (values + 0x7F * kEveryByte) & 0x80 * kEveryByte;
}

// Writes the sixteen digits of high * 10^8 + low (both below 10^8), leading
// zeros included, to out[0..16); returns which are not zero, bit i for
// out[i]. Portable: two words of eight digits.
[[gnu::always_inline]] inline uint32_t writeSixteenDigitsPortable(uint64_t high, uint64_t low,
                                                                  char* out) {
  const uint64_t first = eightDigitValues(high), second = eightDigitValues(low);
  storeDigits(out, first);
  storeDigits(out + 8, second);
  // One bit per byte, gathered into the top byte by a multiplication whose
  // partial products never meet.
  auto gather = [](uint64_t values) {
    return static_cast<uint32_t>(((nonZeroBytes(values) >> 7) * 0x0102040810204080) >> 56);
  };
  return gather(first) | gather(second) << 8;
}

[[gnu::always_inline]] inline uint32_t writeSixteenDigits(uint64_t high, uint64_t low, char* out) {
#if defined(STRANDEL_SSE2_PATHS)
  return simd::sse2::writeSixteenDigits(high, low, out);
#else
  return writeSixteenDigitsPortable(high, low, out);
#endif
}

}  // namespace strandel::json
