// The double nearest to w * 10^q, the quick ways: an exact quotient for
// small mantissas and exponents, and 128 bits of the product of w and 5^q
// for the rest, except where those bits cannot tell the rounding.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

#include "json/number/powers_of_five.h"

namespace strandel::json::nearest_double {

inline constexpr uint64_t kInfinityBits = 0x7FF0000000000000;

// The exponents q whose 5^q the reader takes from the table: below
// kMinPower every 64-bit w rounds to zero, above kMaxPower it is too
// large.
inline constexpr int kMinPower = kMinPowerOfFive;
inline constexpr int kMaxPower = 308;
static_assert(kMaxPower <= kMaxPowerOfFive);

inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether exactQuotient applies: w up to 2^53 and q from -22 to 22, where
// both w and 10^|q| are exact doubles. Intermediate results with excess
// precision would round twice.
[[gnu::always_inline]] inline bool quotientIsExact(uint64_t w, int64_t q) {
#if FLT_EVAL_METHOD == 0
  return w <= uint64_t{1} << 53 && q >= -22 && q <= 22;
#else
  (void)w;
  (void)q;
  return false;
#endif
}

// Whether w * 10^q is w itself, whose conversion rounds once, to the
// nearest, for any 64-bit w (without excess precision).
[[gnu::always_inline]] inline bool conversionIsExact(int64_t q) {
#if FLT_EVAL_METHOD == 0
  return q == 0;
#else
  (void)q;
  return false;
#endif
}

// The nearest double to w * 10^q where quotientIsExact: one multiplication
// or division rounds once, to the nearest.
[[gnu::always_inline]] inline double exactQuotient(uint64_t w, int64_t q) {
  const double value = static_cast<double>(static_cast<int64_t>(w));
  return q < 0 ? value / kExactPowersOfTen[-q] : value * kExactPowersOfTen[q];
}

// The rounding of the product c = high * 2^64 + low when the bits below
// the 54 kept ones may be all zero or all one, or the result is subnormal
// or near the largest (see productBits; `shift` counts the bits of `high` below the kept ones
// of a normal result, `exponent` is its biased exponent). `exact`: c is
// the value itself. False when only the exact conversion can tell.
bool roundCarefully(uint64_t high, uint64_t low, int64_t exponent, int shift, bool exact,
                    uint64_t* bits);

// The top 128 bits c of the product of w (shifted up to its top bit) and
// the table's 5^q, and where the double nearest to w * 10^q lies in them:
// what productBits and nearestWithPlace both start from. w must not be
// zero (both are called only for others) and q must be in the table's
// range.
struct Product {
  uint64_t high;     // c's top word
  uint64_t low;      // c's bottom word
  int zeros;         // how far w was shifted up
  int shift;         // bits of `high` below the 54 kept of a normal result
  int64_t exponent;  // the biased exponent of a normal result
  // Whether the 54 kept bits round as they stand: not near a midpoint, not
  // subnormal, not near the largest.
  bool plain;
  const PowerOfFive* power;  // the table's entry for q
};

[[gnu::always_inline]] inline Product productOf(uint64_t w, int64_t q) {
  Product c;
  c.zeros = __builtin_clzll(w);  // w is not zero: no test for it
  w <<= c.zeros;
  c.power = &kPowersOfFive[q - kMinPowerOfFive];
  using Wide = unsigned __int128;
  // The product's top 128 bits in one 128-bit sum, which compilers keep
  // in two registers (the carry of a sum of words, taken by hand, went
  // through memory).
  const Wide sum = static_cast<Wide>(w) * c.power->high +
                   static_cast<uint64_t>((static_cast<Wide>(w) * c.power->low) >> 64);
  c.low = static_cast<uint64_t>(sum);
  c.high = static_cast<uint64_t>(sum >> 64);
  // c is below 2^128 and from 2^126 up; `top` is 1 when it reaches 2^127.
  const int top = static_cast<int>(c.high >> 63);
  // w * 10^q = c * 2^(floor(log2 10^q) - 63 - zeros), so its leading bit is
  // at 2^(floor(log2 10^q) + 63 + top - zeros), and the biased exponent of
  // a normal double is 1023 more. (q * 217706) >> 16 is floor(log2 10^q)
  // for every q of the table.
  c.exponent = ((q * 217706) >> 16) + 1086 + top - c.zeros;
  c.shift = 9 + top;
  // Near a midpoint the rounding bit is 1 and the bits below it are all
  // zero, or it is 0 and they are all one; and so are the first nine below
  // it. Elsewhere the kept bits round as they stand. Subnormals, and the
  // largest exponent, which may round up to infinity, are not plain either.
  const uint64_t rounding = (c.high >> top) & 0x3FF;  // the rounding bit and nine below it
  c.plain = static_cast<uint64_t>(c.exponent - 1) < 2045 && rounding - 0x1FF >= 2;
  return c;
}

// The bits of the plain product's double.
[[gnu::always_inline]] inline uint64_t bitsOf(const Product& c) {
  return (static_cast<uint64_t>(c.exponent - 1) << 52) + (((c.high >> c.shift) + 1) >> 1);
}

// The bits of the double nearest to w * 10^q for w > 0 (all 64 bits may be
// used), ties to even; kInfinityBits for a value too large.
// False when the product cannot tell which way the value rounds, and,
// unless kCareful, also near a midpoint and for subnormals.
//
// With w shifted up to its top bit and P = 5^q * 2^s (the table holds P
// truncated to an integer), w * 10^q = w * P * 2^(q - s); the top 128 bits
// c of the 192-bit product w * P carry the value. The table entry is at
// most one below P and the low 64 bits of the product are dropped, so the
// true value lies in [c, c + 2) in units of c's last bit; and it is c
// itself when 5^q fits in 64 bits (q from 0 to 27). Of c, 54 bits are
// kept: the significand and the bit below it that rounds. The rounding can
// go either way only when the bits below those are all zero (c may be a
// midpoint between two doubles, or just above one) or all one (c + 1 may
// be one). An exact c decides a midpoint to even; else the exact
// conversion has to.
template <bool kCareful>
[[gnu::always_inline]] inline bool productBits(uint64_t w, int64_t q, uint64_t* bits) {
  if (static_cast<uint64_t>(q - kMinPower) > kMaxPower - kMinPower) [[unlikely]] {
    *bits = q < 0 ? 0 : kInfinityBits;
    return true;
  }
  const Product c = productOf(w, q);
  if (!c.plain) [[unlikely]] {
    if constexpr (!kCareful) return false;
    return roundCarefully(c.high, c.low, c.exponent, c.shift, q >= 0 && q <= 27, bits);
  }
  *bits = bitsOf(c);
  return true;
}

// Where w * 10^q lies from its nearest double, in units of 2^-40 of that
// double's unit in the last place: `offset` from the double to the value
// (negative below it, less than half a unit either way), and `unit` the
// size of 10^q. Both are cut to whole units of 2^-40, so each may be up to
// two of them short of the true one.
inline constexpr int kPlaceBits = 40;
struct Place {
  uint64_t bits;  // the nearest double, as productBits<false> finds it
  int64_t offset;
  uint64_t unit;
};

// The nearest double to w * 10^q and the place of w * 10^q around it, for
// w from 2^40 up and q in the table's range; false where
// productBits<false> would be (near a midpoint, subnormal or near the
// largest). The value is c, the same top 128 bits of the product that
// productBits keeps; the bits of c below the double's last one give the
// offset, and 10^q = 1 * 10^q is the table's entry shifted as w was.
[[gnu::always_inline]] inline bool nearestWithPlace(uint64_t w, int q, Place* place) {
  const Product c = productOf(w, q);
  if (!c.plain) return false;
  // The double's last bit is bit shift + 1 of `high`: the kPlaceBits bits
  // of c below it are the fraction of a unit by which c exceeds the double
  // rounded down. They start at bit `first` + top of c (shift is 9 + top):
  // the word of c from `first` on, shifted up by all but top of the bits
  // above them, keeps them on top.
  constexpr int first = 64 + 9 + 1 - kPlaceBits;
  const int top = c.shift - 9;
  const auto window =
      static_cast<uint64_t>((static_cast<unsigned __int128>(c.high) << 64 | c.low) >> first);
  place->bits = bitsOf(c);
  // From half a unit up, c rounds up and lies below the double: the
  // fraction less one, a sign extension from the fraction's top bit.
  place->offset = static_cast<int64_t>(window << (64 - kPlaceBits - top)) >> (64 - kPlaceBits);
  // 10^q is c for w = 2^zeros: high * 2^(zeros - 64) in units of c,
  // and the double's unit is 2^(65 + shift) of them.
  place->unit = c.power->high >> (first + top - c.zeros);
  return true;
}

}  // namespace strandel::json::nearest_double
