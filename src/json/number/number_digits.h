// The digits of a number literal's mantissa as one integer: eight bytes at
// a time, or, where SSE2 is built, the usual short mantissa all at once
// from the counts of its digits.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "json/grammar/byte_classes.h"
#include "json/simd/block.h"

namespace strandel::json::number_digits {

// The digits of a literal's mantissa (integer part and fraction) as one
// number: mantissa * 10^exponent is their value. `digits` counts them,
// zeros in front included; from 20 up `mantissa` has wrapped around.
struct Mantissa {
  const char* end;  // after the last digit
  uint64_t mantissa;
  int64_t exponent;
  int64_t digits;
};

inline constexpr uint64_t kPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                            100000, 1000000, 10000000, 100000000};

// The number formed by the first `count` (1 to 8) of the digit values in
// `values`, one a byte, the first in the lowest byte.
[[gnu::always_inline]] inline uint64_t digitsValue(uint64_t values, unsigned count) {
  // Shifted to the top, the digits are preceded by zero digits; what
  // follows them is shifted out.
  values <<= 8 * (8 - count);
  values = (values * 2561) >> 8;                             // pairs: 10 * a + b
  values = ((values & 0x00FF00FF00FF00FF) * 6553601) >> 16;  // fours
  return ((values & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

// The digit values of the eight bytes at `s`, and how many of them, from
// the first on, are digits before `end`.
struct Word {
  uint64_t values;
  unsigned count;
};

[[gnu::always_inline]] inline Word wordDigits(const char* s, const char* end) {
  // Digits become their values 0 to 9. The first other byte becomes one
  // from 10 up (adding 0x76 sets its top bit) or, below '0', one from 0xD0
  // up; a borrow out of it only reaches bytes after it.
  const uint64_t values = loadWord(s) - 0x3030303030303030;
  const uint64_t others = ((values + 0x7676767676767676) | values) & 0x8080808080808080;
  unsigned count = static_cast<unsigned>(std::countr_zero(others)) / 8;
  // A number can be followed directly by a digit of the next value ("01").
  if (static_cast<ptrdiff_t>(count) > end - s) count = static_cast<unsigned>(end - s);
  return {values, count};
}

// Reads the run of digits at `s` (up to `end`) after the digits of `*m`,
// eight at a time while eight bytes can be loaded. Returns its end. More
// than 19 digits wrap around, which the caller tells by their count.
inline const char* appendDigits(const char* s, const char* end, const char* readable,
                                uint64_t* m) {
  while (readable - s >= 8) {
    const Word word = wordDigits(s, end);
    if (word.count == 0) return s;
    *m = *m * kPowersOfTen[word.count] + digitsValue(word.values, word.count);
    s += word.count;
    if (word.count < 8) return s;
  }
  while (s < end && isDigit(static_cast<uint8_t>(*s))) *m = *m * 10 + static_cast<uint64_t>(*s++ - '0');
  return s;
}

// The mantissa at `first`: integer part and fraction, one run of digits
// after the other.
inline Mantissa readByWords(const char* first, const char* end, const char* readable) {
  Mantissa m{nullptr, 0, 0, 0};
  m.end = appendDigits(first, end, readable, &m.mantissa);
  m.digits = m.end - first;
  if (m.end < end && *m.end == '.') {
    const char* const fraction = m.end + 1;
    m.end = appendDigits(fraction, end, readable, &m.mantissa);
    m.digits += m.end - fraction;
    m.exponent = fraction - m.end;
  }
  return m;
}

#if defined(STRANDEL_SSE2_PATHS)
// The inverse of 5^k modulo 2^64 for k from 0 to 16: an odd number times
// its inverse is 1, and each of Newton's steps doubles the number of low
// bits in which x is right (three to begin with).
constexpr uint64_t inverse(uint64_t odd) {
  uint64_t x = odd;
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}

inline constexpr auto kInverseFifths = [] {
  std::array<uint64_t, 17> inverses{};
  uint64_t power = 1;
  for (uint64_t& x : inverses) {
    x = inverse(power);
    power *= 5;
  }
  return inverses;
}();
static_assert(kInverseFifths[16] * 152587890625 == 1);

// The mantissa of the `integer` digits at `first` followed, after a point,
// by `fraction` more, as the number token found them (integer from 1, all
// within the 32 bytes at `first`, which can be loaded): sixteen digits
// are converted together once the fraction's have moved up next to the
// integer's. False when it does not fit 64 bits (more than 19 digits, or
// 20 from 2^64 up) or more than sixteen integer digits have a fraction.
[[gnu::always_inline]] inline bool mantissaOfParts(const char* first, unsigned integer,
                                                   unsigned fraction, uint64_t* mantissa) {
  const unsigned count = integer + fraction;
  if (count > 20) return false;
  uint64_t m = simd::sse2::sixteenDigitsOfParts(first, integer, count);
  if (count > 16) {
    // The one to four digits after the sixteenth, all in the integer part
    // or all in the fraction; one at a time, as one is the most usual.
    if (integer > 16 && fraction != 0) return false;
    const char* digit = first + (fraction != 0 ? 17 : 16);
    m = m * 10 + (static_cast<uint8_t>(digit[0]) - uint64_t{'0'});
    if (count > 17) {
      m = m * 10 + (static_cast<uint8_t>(digit[1]) - uint64_t{'0'});
      if (count > 18) {
        m = m * 10 + (static_cast<uint8_t>(digit[2]) - uint64_t{'0'});
        if (count > 19) {
          m = m * 10 + (static_cast<uint8_t>(digit[3]) - uint64_t{'0'});
          // 20 digits stay below 2^64 when the first is 0, or 1 and they
          // do not wrap around (they would reach less than 2 * 10^19).
          if (*first > '1' || (*first == '1' && m < 10000000000000000000u)) return false;
        }
      }
    }
  } else {
    // The lanes after the digits held zeros: divide by 10^k = 2^k * 5^k,
    // exactly, with a shift and the inverse of 5^k modulo 2^64.
    const unsigned k = 16 - count;
    m = (m >> k) * kInverseFifths[k];
  }
  *mantissa = m;
  return true;
}
#endif

}  // namespace strandel::json::number_digits
