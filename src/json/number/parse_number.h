// readNumber: the number literals of accepted JSON text to the nearest double.
#pragma once

#include <bit>
#include <cstdint>

#include "json/number/nearest_double.h"
#include "json/number/number_digits.h"
#include "json/number/number_token.h"

namespace strandel::json {

struct NumberRead {
  const char* end;  // just after the literal
  // The nearest double: infinite when the literal is too large for a
  // double, and a zero of its sign when it is too small.
  double value;

  // Finite, told from the bits: below the exponent of all ones.
  bool inRange() const { return std::bit_cast<uint64_t>(value) << 1 < uint64_t{0x7FF} << 53; }
};

namespace parse_number {
// The literal from `p` to `end` walked byte by byte: mantissas and
// exponents of any length, and the exact conversion where the quick ones
// cannot tell.
[[nodiscard]] NumberRead readGenerally(const char* p, const char* end, const char* readable);
}  // namespace parse_number

// Reads the well-formed literal that starts at `p` (a minus sign or a
// digit) and that `token` describes, as scanNumberToken gave it; memory up
// to `readable` may be loaded. The value is the double nearest to the
// literal's decimal value, ties to the even significand. Exponent digits
// count only while the exponent is below 10000 more than the literal's
// length, which leaves the value the same.
//
// The usual literal takes no second walk: the token has counted its
// digits, which fit 64 bits, and its exponent has at most four digits, so
// it counts whole; the quotient or the product then gives the double.
[[nodiscard, gnu::always_inline]] inline NumberRead readNumber(const char* p, const NumberToken& token,
                                                              const char* readable) {
#if defined(STRANDEL_SSE2_PATHS)
  using nearest_double::exactQuotient;
  using nearest_double::productBits;
  using nearest_double::quotientIsExact;
  const bool negative = *p == '-';
  uint64_t mantissa;
  if (token.integerDigits != 0 && token.exponentDigits <= 4 &&
      number_digits::mantissaOfParts(p + negative, token.integerDigits, token.fractionDigits,
                                     &mantissa)) {
    int64_t exponent = -static_cast<int64_t>(token.fractionDigits);
    if (token.exponentDigits != 0) {
      // One to four digits, one at a time without a loop.
      const unsigned count = token.exponentDigits;
      const char* const digits = token.end - count;
      int64_t written = digits[0] - '0';
      if (count > 1) {
        written = written * 10 + (digits[1] - '0');
        if (count > 2) {
          written = written * 10 + (digits[2] - '0');
          if (count > 3) written = written * 10 + (digits[3] - '0');
        }
      }
      exponent += digits[-1] == '-' ? -written : written;
    }
    if (quotientIsExact(mantissa, exponent)) {
      const double value = exactQuotient(mantissa, exponent);
      return {token.end, negative ? -value : value};
    }
    // Integers beyond 2^53, up to 2^64.
    if (nearest_double::conversionIsExact(exponent)) {
      const auto value = static_cast<double>(mantissa);
      return {token.end, negative ? -value : value};
    }
    uint64_t bits = 0;
    if (mantissa == 0 || productBits<false>(mantissa, exponent, &bits)) {
      return {token.end, std::bit_cast<double>(bits | static_cast<uint64_t>(negative) << 63)};
    }
  }
#endif
  return parse_number::readGenerally(p, token.end, readable);
}

// The same for the literal that is the accepted text from `p` to `end`.
// Memory up to `readable` (at least `end`) may be loaded, though only
// bytes before `end` are part of the literal.
[[nodiscard]] inline NumberRead readNumber(const char* p, const char* end, const char* readable) {
  return readNumber(p, scanNumberToken(p, end, readable), readable);
}

}  // namespace strandel::json
