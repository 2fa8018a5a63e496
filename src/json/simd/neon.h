// The NEON width, the arm64 baseline: a block of 16 bytes in one
// register. Every byte of a comparison's result is 0xFF or 0. NEON has no
// instruction that gathers the top bit of each byte, so bits() weighs each
// lane's bit by its place and adds each half across. No table lookup is
// offered: the kernels that use one are written for AVX2's.
#pragma once

#include "json/simd/cpu_features.h"

#if defined(STRANDEL_NEON_PATHS)

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

namespace strandel::simd {

struct Neon {
  static constexpr size_t kBytes = 16;
  static constexpr bool kLookup16 = false;
  using Bits = uint32_t;

  uint8x16_t v;

  [[gnu::always_inline]] static Neon load(const void* p) {
    return {vld1q_u8(static_cast<const uint8_t*>(p))};
  }
  [[gnu::always_inline]] void store(void* p) const { vst1q_u8(static_cast<uint8_t*>(p), v); }
  [[gnu::always_inline]] static Neon splat(uint8_t byte) { return {vdupq_n_u8(byte)}; }

  [[gnu::always_inline]] Neon operator|(Neon o) const { return {vorrq_u8(v, o.v)}; }
  [[gnu::always_inline]] Neon operator&(Neon o) const { return {vandq_u8(v, o.v)}; }
  [[gnu::always_inline]] Neon operator^(Neon o) const { return {veorq_u8(v, o.v)}; }
  [[gnu::always_inline]] Neon orEach(uint8_t byte) const { return *this | splat(byte); }
  [[gnu::always_inline]] Neon minus(uint8_t byte) const { return {vsubq_u8(v, vdupq_n_u8(byte))}; }

  [[gnu::always_inline]] Neon eq(uint8_t byte) const { return {vceqq_u8(v, vdupq_n_u8(byte))}; }
  [[gnu::always_inline]] Neon atMost(uint8_t byte) const {
    return {vcleq_u8(v, vdupq_n_u8(byte))};
  }
  [[gnu::always_inline]] Neon signedBelow(int8_t byte) const {
    return {vcltq_s8(vreinterpretq_s8_u8(v), vdupq_n_s8(byte))};
  }
  [[gnu::always_inline]] Neon signedAbove(int8_t byte) const {
    return {vcgtq_s8(vreinterpretq_s8_u8(v), vdupq_n_s8(byte))};
  }

  // A bit for the top bit of each byte, bit i for the i-th byte: each
  // top bit moved to its place within its half, then each half added up.
  [[gnu::always_inline]] Bits bits() const {
    static constexpr int8_t kPlaces[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
    const uint8x16_t placed = vshlq_u8(vshrq_n_u8(v, 7), vld1q_s8(kPlaces));
    return static_cast<Bits>(vaddv_u8(vget_low_u8(placed))) |
           static_cast<Bits>(vaddv_u8(vget_high_u8(placed))) << 8;
  }
};

}  // namespace strandel::simd

#endif  // STRANDEL_NEON_PATHS
