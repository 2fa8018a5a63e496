// The SSE2 width, the x86-64 baseline: a block of 16 bytes in one
// register. Every byte of a comparison's result is 0xFF or 0. No table
// lookup: the byte shuffle came with SSSE3, which the baseline lacks, so
// kernels that need one take another way at this width. Besides the block,
// the few SSE2 kernels that work on wider lanes than bytes (the digits of
// numbers, the ranking of keys).
#pragma once

#include "json/simd/cpu_features.h"

#if defined(STRANDEL_SSE2_PATHS)

#include <emmintrin.h>

#include <climits>
#include <cstddef>
#include <cstdint>

namespace strandel::simd {

struct Sse2 {
  static constexpr size_t kBytes = 16;
  static constexpr bool kLookup16 = false;
  using Bits = uint32_t;

  __m128i v;

  [[gnu::always_inline]] static Sse2 load(const void* p) {
    return {_mm_loadu_si128(static_cast<const __m128i*>(p))};
  }
  [[gnu::always_inline]] void store(void* p) const {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
  }
  [[gnu::always_inline]] static Sse2 splat(uint8_t byte) {
    return {_mm_set1_epi8(static_cast<char>(byte))};
  }

  [[gnu::always_inline]] Sse2 operator|(Sse2 o) const { return {_mm_or_si128(v, o.v)}; }
  [[gnu::always_inline]] Sse2 operator&(Sse2 o) const { return {_mm_and_si128(v, o.v)}; }
  [[gnu::always_inline]] Sse2 operator^(Sse2 o) const { return {_mm_xor_si128(v, o.v)}; }
  [[gnu::always_inline]] Sse2 orEach(uint8_t byte) const { return *this | splat(byte); }
  [[gnu::always_inline]] Sse2 minus(uint8_t byte) const {
    return {_mm_sub_epi8(v, splat(byte).v)};
  }

  [[gnu::always_inline]] Sse2 eq(uint8_t byte) const {
    return {_mm_cmpeq_epi8(v, splat(byte).v)};
  }
  // max(x, byte) == byte exactly for the unsigned bytes x <= byte.
  [[gnu::always_inline]] Sse2 atMost(uint8_t byte) const {
    const __m128i limit = splat(byte).v;
    return {_mm_cmpeq_epi8(_mm_max_epu8(v, limit), limit)};
  }
  [[gnu::always_inline]] Sse2 signedBelow(int8_t byte) const {
    return {_mm_cmplt_epi8(v, _mm_set1_epi8(byte))};
  }
  [[gnu::always_inline]] Sse2 signedAbove(int8_t byte) const {
    return {_mm_cmpgt_epi8(v, _mm_set1_epi8(byte))};
  }

  // A bit for the top bit of each byte, bit i for the i-th byte.
  [[gnu::always_inline]] Bits bits() const { return static_cast<Bits>(_mm_movemask_epi8(v)); }
};

namespace sse2 {

// For k from 0 to 32, kLanes + 32 - k holds the mask of the lanes below k.
alignas(16) inline constexpr int8_t kLanes[48] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                  -1, -1, -1, -1, -1, -1, -1, -1};

[[gnu::always_inline]] inline __m128i lanesBelow(unsigned k) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes + 32 - k));
}

[[gnu::always_inline]] inline __m128i loadDigitValues(const char* p) {
  return _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
}

// The value of the first `count` (at most 16) digits of the `integer`
// digits at `first` followed, after one byte (a point), by more: the
// fraction's digits move up next to the integer's, the lanes from `count`
// on are cleared, and the sixteen lanes become one number, which the
// caller divides by 10^(16 - count). The 17 bytes at `first` are loaded.
[[gnu::always_inline]] inline uint64_t sixteenDigitsOfParts(const char* first, unsigned integer,
                                                           unsigned count) {
  // Without a fraction the lanes from `integer` on are cleared below anyway.
  const __m128i integerLanes = lanesBelow(integer);
  __m128i digits = _mm_or_si128(_mm_and_si128(integerLanes, loadDigitValues(first)),
                                _mm_andnot_si128(integerLanes, loadDigitValues(first + 1)));
  digits = _mm_and_si128(digits, lanesBelow(count));
  // Pairs in 16-bit lanes: the first digit times 10 plus the second; the
  // second times 2560 falls into the high byte, which is cleared. One
  // multiplication, with the constant kept opaque, costs less than the
  // shifts and adds compilers turn it into.
  __m128i ten = _mm_set1_epi16(10);
  asm("" : "+x"(ten));
  __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(digits, ten), _mm_srli_epi16(digits, 8));
  pairs = _mm_and_si128(pairs, _mm_set1_epi16(0xFF));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(100 | 1 << 16));
  const __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(10000 | 1 << 16));
  const uint64_t both = static_cast<uint64_t>(_mm_cvtsi128_si64(eights));
  return (both & 0xFFFFFFFF) * 100000000 + (both >> 32);
}

// Writes the sixteen digits of high * 10^8 + low (both below 10^8),
// leading zeros included, to out[0..16); returns which are not zero, bit i
// for out[i]. The two halves in 64-bit lanes are split into four-digit
// groups, then pairs, then digits, each step one multiply-high by a scaled
// reciprocal and one multiply-subtract for the rest.
[[gnu::always_inline]] inline uint32_t writeSixteenDigits(uint64_t high, uint64_t low, char* out) {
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

// Of four records of 16 bytes at `records`, the 32-bit word at byte 4 of
// each (the high half of a little-endian 64-bit word at their start), its
// top bit flipped so that signed lanes compare as unsigned ones: stored to
// the 16-byte-aligned `window`.
[[gnu::always_inline]] inline void flippedHighWords(const void* records, int32_t* window) {
  const auto* lanes = static_cast<const __m128i*>(records);
  const __m128i ab = _mm_unpacklo_epi32(_mm_loadu_si128(lanes), _mm_loadu_si128(lanes + 1));
  const __m128i cd = _mm_unpacklo_epi32(_mm_loadu_si128(lanes + 2), _mm_loadu_si128(lanes + 3));
  _mm_store_si128(reinterpret_cast<__m128i*>(window),
                  _mm_xor_si128(_mm_unpackhi_epi64(ab, cd), _mm_set1_epi32(INT32_MIN)));
}

// Counts, for each of the n windows, the windows below it, four windows at
// a time, each against every window spread over a lane: `window` is
// aligned to 16 bytes and filled up to a whole block of four, as is
// `below`. Returns the sum of the counts of all lanes written, the
// padding's included. Kept out of line, like the AVX2 one, so that the
// caller's other ways do not pay for its registers; static, so that each
// unit that calls it has its own and the compiler knows which registers
// the call leaves alone.
[[gnu::noinline]] static inline int32_t countBelow(const int32_t* window, size_t n, int32_t* below) {
  const size_t blocks = (n + 3) / 4;
  const auto* lanes = reinterpret_cast<const __m128i*>(window);
  __m128i sum = _mm_setzero_si128();
  for (size_t b = 0; b < blocks; ++b) {
    const __m128i these = _mm_load_si128(lanes + b);
    __m128i count = _mm_setzero_si128();
    for (size_t c = 0; c < blocks; ++c) {
      const __m128i others = _mm_load_si128(lanes + c);
      count = _mm_sub_epi32(count, _mm_cmpgt_epi32(these, _mm_shuffle_epi32(others, 0x00)));
      count = _mm_sub_epi32(count, _mm_cmpgt_epi32(these, _mm_shuffle_epi32(others, 0x55)));
      count = _mm_sub_epi32(count, _mm_cmpgt_epi32(these, _mm_shuffle_epi32(others, 0xAA)));
      count = _mm_sub_epi32(count, _mm_cmpgt_epi32(these, _mm_shuffle_epi32(others, 0xFF)));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(below) + b, count);
    sum = _mm_add_epi32(sum, count);
  }
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
  return _mm_cvtsi128_si32(sum);
}

}  // namespace sse2

}  // namespace strandel::simd

#endif
