// Decimal digits of integers in whole blocks: eight at a time in one 64-bit
// word, sixteen at a time in one SSE2 register where there is one.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The same in one register: the two halves in 64-bit lanes are split into
// four-digit groups, then pairs, then digits, each step one multiply-high
// by a scaled reciprocal and one multiply-subtract for the rest.
[[gnu::always_inline]] inline uint32_t writeSixteenDigitsSse2(uint64_t high, uint64_t low,
                                                              char* out) {
  const __m128i halves = _mm_set_epi64x(static_cast<long long>(low), static_cast<long long>(high));
  // x / 10^4 = x * 0xD1B71759 >> 45 for x below 2^32.
  const __m128i upper4 =
      _mm_srli_epi64(_mm_mul_epu32(halves, _mm_set1_epi32(static_cast<int>(0xD1B71759))), 45);
  const __m128i lower4 = _mm_sub_epi32(halves, _mm_mul_epu32(upper4, _mm_set1_epi32(10000)));
  const __m128i groups = _mm_or_si128(upper4, _mm_slli_epi64(lower4, 32));
  // One multiplication by 100 or 10 is cheaper than the shifts and adds
  // that compilers turn it into; an empty asm keeps the constants opaque.
  __m128i hundred = _mm_set1_epi16(100), ten = _mm_set1_epi16(10);
  asm("" : "+x"(hundred), "+x"(ten));
  // x / 100 = x * 5243 >> 19 for x below 43699.
  const __m128i upper2 = _mm_srli_epi16(_mm_mulhi_epu16(groups, _mm_set1_epi16(5243)), 3);
  const __m128i lower2 = _mm_sub_epi16(groups, _mm_mullo_epi16(upper2, hundred));
  const __m128i pairs = _mm_or_si128(upper2, _mm_slli_epi32(lower2, 16));
  // x / 10 = x * 6554 >> 16 for x below 16384.
  const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
  const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, ten));
  const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(digits, _mm_set1_epi8('0')));
  const int zeros = _mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128()));
  return static_cast<uint32_t>(zeros) ^ 0xFFFF;
}
#endif

[[gnu::always_inline]] inline uint32_t writeSixteenDigits(uint64_t high, uint64_t low, char* out) {
#if defined(__SSE2__)
  return writeSixteenDigitsSse2(high, low, out);
#else
  return writeSixteenDigitsPortable(high, low, out);
#endif
}

}  // namespace strandel::json
