// The AVX2 width: a block of 32 bytes in one register, with the byte
// shuffle as a lookup in a table of 16 (within each 16-byte half). Every
// byte of a comparison's result is 0xFF or 0.
//
// Code for this width runs only where the CPU has AVX2
// (cpu::supportedSimdLevel), so nothing here may stand in for baseline
// code: it is compiled for AVX2 function by function, never by file. Each
// method of the block carries the target attribute, and a block loop is
// instantiated for this width inside a function that carries
// STRANDEL_TARGET_AVX2; the generic code between them is always inlined,
// so that a block never passes between code compiled for AVX2 and code
// that is not (the two pass a 32-byte vector in different places). The
// methods cannot be always_inline themselves: the generic template they
// sit in is compiled for the baseline before it is inlined.
#pragma once

#include "json/simd/cpu_features.h"

#if defined(STRANDEL_AVX2_PATHS)

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

// What an AVX2 entry point is compiled for: what the AVX2 level promises.
#define STRANDEL_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))
// What the block's methods are compiled for: a part of the above, so that
// they inline into any AVX2 entry point.
#define STRANDEL_AVX2_METHOD [[gnu::target("avx2")]] inline

namespace strandel::simd {

struct Avx2 {
  static constexpr size_t kBytes = 32;
  static constexpr bool kLookup16 = true;
  using Bits = uint32_t;

  __m256i v;

  STRANDEL_AVX2_METHOD static Avx2 load(const void* p) {
    return {_mm256_loadu_si256(static_cast<const __m256i*>(p))};
  }
  STRANDEL_AVX2_METHOD void store(void* p) const {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
  }
  STRANDEL_AVX2_METHOD static Avx2 splat(uint8_t byte) {
    return {_mm256_set1_epi8(static_cast<char>(byte))};
  }
  // A table of 16 bytes in both halves, for lookup16.
  STRANDEL_AVX2_METHOD static Avx2 repeat16(const std::array<uint8_t, 16>& table) {
    return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())))};
  }

  STRANDEL_AVX2_METHOD Avx2 operator|(Avx2 o) const { return {_mm256_or_si256(v, o.v)}; }
  STRANDEL_AVX2_METHOD Avx2 operator&(Avx2 o) const { return {_mm256_and_si256(v, o.v)}; }
  STRANDEL_AVX2_METHOD Avx2 operator^(Avx2 o) const { return {_mm256_xor_si256(v, o.v)}; }
  STRANDEL_AVX2_METHOD Avx2 orEach(uint8_t byte) const { return *this | splat(byte); }
  STRANDEL_AVX2_METHOD Avx2 minus(uint8_t byte) const {
    return {_mm256_sub_epi8(v, splat(byte).v)};
  }
  // Each byte plus the byte of `o` in its place, 0xFF where it would go above.
  STRANDEL_AVX2_METHOD Avx2 saturatingPlus(Avx2 o) const { return {_mm256_adds_epu8(v, o.v)}; }
  // Each byte less the byte of `o` in its place, 0 where it would go below.
  STRANDEL_AVX2_METHOD Avx2 saturatingMinus(Avx2 o) const { return {_mm256_subs_epu8(v, o.v)}; }
  // The same bytes, as a value the compiler cannot see through: a constant
  // made once before a loop stays made (in a register, or on the stack
  // where an instruction takes it as an operand), where the compiler would
  // build it again from an integer register in every round.
  STRANDEL_AVX2_METHOD Avx2 pinned() const {
    __m256i kept = v;
    __asm__("" : "+x"(kept));
    return {kept};
  }

  STRANDEL_AVX2_METHOD Avx2 eq(uint8_t byte) const {
    return {_mm256_cmpeq_epi8(v, splat(byte).v)};
  }
  STRANDEL_AVX2_METHOD Avx2 eq(Avx2 o) const { return {_mm256_cmpeq_epi8(v, o.v)}; }
  STRANDEL_AVX2_METHOD Avx2 atMost(uint8_t byte) const {
    const __m256i limit = splat(byte).v;
    return {_mm256_cmpeq_epi8(_mm256_max_epu8(v, limit), limit)};
  }
  // Each byte against its own limit, unsigned.
  STRANDEL_AVX2_METHOD Avx2 atLeast(Avx2 limits) const {
    return {_mm256_cmpeq_epi8(_mm256_max_epu8(v, limits.v), v)};
  }
  STRANDEL_AVX2_METHOD Avx2 signedBelow(int8_t byte) const {
    return {_mm256_cmpgt_epi8(_mm256_set1_epi8(byte), v)};
  }
  STRANDEL_AVX2_METHOD Avx2 signedAbove(int8_t byte) const {
    return {_mm256_cmpgt_epi8(v, _mm256_set1_epi8(byte))};
  }
  STRANDEL_AVX2_METHOD bool none() const { return _mm256_testz_si256(v, v) != 0; }

  // The high and the low half of each byte, 0 to 15; `lowHalf` has 0x0F
  // in every byte.
  STRANDEL_AVX2_METHOD Avx2 highNibbles(Avx2 lowHalf) const {
    return {_mm256_and_si256(_mm256_srli_epi16(v, 4), lowHalf.v)};
  }
  STRANDEL_AVX2_METHOD Avx2 lowNibbles(Avx2 lowHalf) const {
    return {_mm256_and_si256(v, lowHalf.v)};
  }
  // Each byte (0 to 15) looked up in `table` (repeat16).
  STRANDEL_AVX2_METHOD Avx2 lookup16(Avx2 table) const {
    return {_mm256_shuffle_epi8(table.v, v)};
  }
  // The byte `kBack` places before each one, zeros before the block.
  template <int kBack>
  STRANDEL_AVX2_METHOD Avx2 before() const {
    const __m256i earlier = _mm256_permute2x128_si256(v, v, 0x08);
    return {_mm256_alignr_epi8(v, earlier, 16 - kBack)};
  }

  // A bit for the top bit of each byte, bit i for the i-th byte.
  STRANDEL_AVX2_METHOD Bits bits() const { return static_cast<Bits>(_mm256_movemask_epi8(v)); }
};

namespace avx2 {

// Counts, for each of the windows in `kBlocks` blocks of eight, the n
// windows below it: each window is broadcast once and compared with all.
// Returns the sum of the counts of all lanes written.
template <size_t kBlocks>
[[gnu::always_inline]] STRANDEL_TARGET_AVX2 inline int32_t countBelowInBlocks(const int32_t* window, size_t n, int32_t* below) {
  __m256i these[kBlocks];
  __m256i count[kBlocks];
  for (size_t b = 0; b < kBlocks; ++b) {
    these[b] = _mm256_load_si256(reinterpret_cast<const __m256i*>(window) + b);
    count[b] = _mm256_setzero_si256();
  }
  // Two windows a round: the padding after the n, the largest value,
  // counts below none.
  for (size_t j = 0; j < n; j += 2) {
    const __m256i first = _mm256_set1_epi32(window[j]);
    const __m256i second = _mm256_set1_epi32(window[j + 1]);
    for (size_t b = 0; b < kBlocks; ++b) {
      count[b] = _mm256_sub_epi32(_mm256_sub_epi32(count[b], _mm256_cmpgt_epi32(these[b], first)),
                                  _mm256_cmpgt_epi32(these[b], second));
    }
  }
  __m256i sum = count[0];
  for (size_t b = 0; b < kBlocks; ++b) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(below) + b, count[b]);
    if (b > 0) sum = _mm256_add_epi32(sum, count[b]);
  }
  __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
  return _mm_cvtsi128_si32(half);
}

// Counts, for each of the n (at most 32) windows, the windows below it,
// in blocks of eight: `window` is aligned to 32 bytes and filled up to a
// whole block, as is `below`. Returns the sum of the counts of all lanes
// written, the padding's included. Static, as its SSE2 twin: each unit
// that calls it has its own, so that the compiler knows which registers
// the call leaves alone.
STRANDEL_TARGET_AVX2 static inline int32_t countBelow(const int32_t* window, size_t n, int32_t* below) {
  switch ((n + 7) / 8) {
    case 1: return countBelowInBlocks<1>(window, n, below);
    case 2: return countBelowInBlocks<2>(window, n, below);
    case 3: return countBelowInBlocks<3>(window, n, below);
    default: return countBelowInBlocks<4>(window, n, below);
  }
}

}  // namespace avx2

}  // namespace strandel::simd

#endif
