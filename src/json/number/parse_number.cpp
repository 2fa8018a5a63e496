// Number literals to the nearest double, the general way: any number of
// digits and exponent digits, and one exact conversion where the quick
// ways cannot tell.
#include "json/number/parse_number.h"

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "json/grammar/byte_classes.h"
#include "json/number/nearest_double.h"
#include "json/number/number_digits.h"

namespace strandel::json {

namespace {
using nearest_double::exactQuotient;
using nearest_double::productBits;
using nearest_double::quotientIsExact;
using number_digits::Mantissa;

// Exponent digits count only while the exponent is below this more than
// the mantissa's length; the rest are ignored, so a longer exponent acts as
// one from there to ten times that. The value is the same: a mantissa of n
// bytes is at least 10^-n and below 10^n, and 10^10000 less or more than
// that is beyond every double.
constexpr int64_t kExponentCap = 10000;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The exponent after the mark, at `s`: its digits count while it is below
// `cap`, and *cut tells whether some did not. Returns the end of the
// literal.
[[gnu::always_inline]] inline const char* readExponent(const char* s, const char* end, int64_t cap,
                                                       int64_t* exponent, bool* cut) {
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  int64_t written = 0;
  for (; s < end && isDigit(static_cast<uint8_t>(*s)); ++s) {
    if (written < cap) {
      written = written * 10 + (*s - '0');
    } else {
      *cut = true;
    }
  }
  *exponent = negative ? -written : written;
  return s;
}

// The literal ending at `end` with these bits of its magnitude.
NumberRead withSign(const char* end, uint64_t bits, bool negative) {
  return {end, std::bit_cast<double>(bits | static_cast<uint64_t>(negative) << 63)};
}

// The power of ten of the leading non-zero digit of `mantissa` (sign, digits
// and optional fraction, not zero), before the exponent is applied.
int64_t leadingDigitPower(const char* mantissa, const char* end) {
  const char* s = mantissa + (*mantissa == '-' ? 1 : 0);
  if (*s != '0') {
    const char* integer = s;
    while (s < end && isDigit(static_cast<uint8_t>(*s))) ++s;
    return s - integer - 1;
  }
  // Only a zero before the point: count the zeros after it.
  const char* fraction = s + 2;
  s = fraction;
  while (s < end && *s == '0') ++s;
  return fraction - s - 1;
}

// The exact conversion of the literal [p, end), whose exponent mark is at
// `mark` (`end` without one). `exponent` is the written exponent as it
// counts, and `exponentCut` tells whether digits of it were ignored.
[[gnu::noinline]] NumberRead readExactly(const char* p, const char* mark, const char* end,
                                         int64_t exponent, bool exponentCut) {
  std::string cut;  // only for exponents long enough to be cut
  const char* first = p;
  const char* last = end;
  if (exponentCut) {
    cut.assign(p, mark);
    cut += 'e';
    cut += std::to_string(exponent);
    first = cut.data();
    last = first + cut.size();
  }
  double value;
  auto [stop, ec] = std::from_chars(first, last, value);
  if (ec == std::errc()) return {end, value};
  // Out of range, which the conversion reports alike for overflow and for a
  // value too small even for a subnormal. Below one it can only be too
  // small, and that rounds to a zero of its sign.
  if (ec == std::errc::result_out_of_range && leadingDigitPower(p, mark) + exponent < 0) {
    return {end, *p == '-' ? -0.0 : 0.0};
  }
  return {end, *p == '-' ? -kInfinity : kInfinity};
}

}  // namespace

namespace parse_number {

// Its mantissa by words, any number of digits and exponent digits.
NumberRead readGenerally(const char* p, const char* end, const char* readable) {
  const bool negative = *p == '-';
  const char* const first = p + (negative ? 1 : 0);
  const Mantissa read = number_digits::readByWords(first, end, readable);
  const char* const mark = read.end;
  const char* s = mark;
  int64_t written = 0;
  bool exponentCut = false;
  if (s < end && (*s == 'e' || *s == 'E')) {
    s = readExponent(s + 1, end, kExponentCap + (mark - p), &written, &exponentCut);
  }
  const uint64_t mantissa = read.mantissa;
  const int64_t exponent = read.exponent + written;
  int64_t digits = read.digits;
  if (digits > 19) {
    // Zeros in front of the first significant digit count nothing: in
    // 0.000ddd they do not take part in the mantissa's value either.
    const char* lead = first;
    if (*lead == '0') {
      for (lead += 2; lead < mark && *lead == '0'; ++lead) {
      }
      digits -= lead - first - 1;
    }
    // 20 digits from 1 wrap around exactly when they reach 2^64 (less than
    // 2 * 10^19), and below that they are exact in 64 bits too.
    if (digits > 20 || (digits == 20 && (*lead != '1' || mantissa < 10000000000000000000u))) {
      return readExactly(p, mark, s, written, exponentCut);
    }
  }
  if (quotientIsExact(mantissa, exponent)) {
    const double value = exactQuotient(mantissa, exponent);
    return {s, negative ? -value : value};
  }
  uint64_t bits = 0;
  if (mantissa != 0 && !productBits<true>(mantissa, exponent, &bits)) {
    return readExactly(p, mark, s, written, exponentCut);
  }
  return withSign(s, bits, negative);
}

}  // namespace parse_number
}  // namespace strandel::json
