// The block interface every width gives, and the widths built here. A
// width is a type (Scalar, Sse2, Avx2, Neon) with:
//   kBytes                    the bytes of a block;
//   kLookup16                 whether lookup16 and the operations that go
//                             with it (below) are there;
//   Bits                      an unsigned integer of at least kBytes bits;
//   load(p), store(p)         kBytes bytes at p, which need no alignment;
//   splat(byte)               every byte `byte`;
//   |, &, ^, orEach(byte)     bitwise; orEach with `byte` in every byte;
//   minus(byte)               each byte less `byte`, wrapping around;
//   eq(byte)                  the bytes equal to `byte`;
//   atMost(byte)              the bytes up to `byte`, unsigned;
//   signedBelow(b), signedAbove(b)  compared as signed bytes;
//   bits()                    the top bit of each byte, bit i for byte i.
// A comparison gives a block whose bytes have their top bit set where it
// holds and are 0 elsewhere, so its bits() are the bytes it holds for.
// Where kLookup16 holds, also: repeat16(table), lookup16(table),
// highNibbles(lowHalf), lowNibbles(lowHalf) (with 0x0F in each byte of
// lowHalf), before<k>() (the byte k places before, zeros before the
// block), saturatingMinus(block), saturatingPlus(block), atLeast(limits), eq(block), none() and
// pinned() (the same block, made opaque to the compiler: for constants
// built once before a loop).
//
// A block loop is written once over this interface and instantiated per
// width; the width a kernel takes when there is no choice at run time is
// Native, the widest one built into every function. Kernels that load
// whole blocks state with static_assert how far past the end of the text
// they read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/simd/avx2.h"
#include "json/simd/cpu_features.h"
#include "json/simd/neon.h"
#include "json/simd/scalar.h"
#include "json/simd/sse2.h"

namespace strandel::simd {

#if defined(STRANDEL_SSE2_PATHS)
using Native = Sse2;
#elif defined(STRANDEL_NEON_PATHS)
using Native = Neon;
#else
using Native = Scalar;
#endif

// Two blocks of a width taken as one of twice the bytes: a longer block
// where the width has no wider registers. No lookup across the halves.
template <typename Half>
struct Twice {
  static constexpr size_t kBytes = 2 * Half::kBytes;
  static constexpr bool kLookup16 = false;
  using Bits = uint64_t;
  static_assert(kBytes <= 64);

  Half low, high;

  [[gnu::always_inline]] static Twice load(const void* p) {
    const auto* bytes = static_cast<const char*>(p);
    return {Half::load(bytes), Half::load(bytes + Half::kBytes)};
  }
  [[gnu::always_inline]] void store(void* p) const {
    auto* bytes = static_cast<char*>(p);
    low.store(bytes);
    high.store(bytes + Half::kBytes);
  }
  [[gnu::always_inline]] static Twice splat(uint8_t byte) {
    return {Half::splat(byte), Half::splat(byte)};
  }
  [[gnu::always_inline]] Twice operator|(Twice o) const { return {low | o.low, high | o.high}; }
  [[gnu::always_inline]] Twice operator&(Twice o) const { return {low & o.low, high & o.high}; }
  [[gnu::always_inline]] Twice operator^(Twice o) const { return {low ^ o.low, high ^ o.high}; }
  [[gnu::always_inline]] Twice orEach(uint8_t byte) const {
    return {low.orEach(byte), high.orEach(byte)};
  }
  [[gnu::always_inline]] Twice minus(uint8_t byte) const {
    return {low.minus(byte), high.minus(byte)};
  }
  [[gnu::always_inline]] Twice eq(uint8_t byte) const { return {low.eq(byte), high.eq(byte)}; }
  [[gnu::always_inline]] Twice atMost(uint8_t byte) const {
    return {low.atMost(byte), high.atMost(byte)};
  }
  [[gnu::always_inline]] Twice signedBelow(int8_t byte) const {
    return {low.signedBelow(byte), high.signedBelow(byte)};
  }
  [[gnu::always_inline]] Twice signedAbove(int8_t byte) const {
    return {low.signedAbove(byte), high.signedAbove(byte)};
  }
  [[gnu::always_inline]] Bits bits() const {
    return Bits{low.bits()} | Bits{high.bits()} << Half::kBytes;
  }
};

}  // namespace strandel::simd
