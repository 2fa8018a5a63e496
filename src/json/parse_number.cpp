// Number literals to the nearest double: quick ways for the usual shapes,
// and one exact general conversion for everything else.
#include "json/parse_number.h"

#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "json/byte_classes.h"

namespace strandel::json {

namespace {
// Exponent digits count only while the exponent is below this; the rest
// are ignored, so a written exponent of 10000 or more acts as one from
// 10000 to 99999 whatever its length.
constexpr int64_t kExponentCap = 10000;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

constexpr uint64_t kIntegerPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                            100000, 1000000, 10000000, 100000000};

// Reads the digits at `s` (up to `end`) into `*mantissa`, eight at a time
// while eight bytes can be loaded; returns the end of the digits. More than
// 19 digits wrap around, which the caller tells by their count.
[[gnu::always_inline]] inline const char* readDigits(const char* s, const char* end,
                                                     const char* readable, uint64_t* mantissa) {
  uint64_t m = *mantissa;
  while (readable - s >= 8) {
    const uint64_t word = loadWord(s);
    unsigned count = leadingDigits(word);
    // A number can be followed directly by a digit of the next value ("01").
    if (static_cast<ptrdiff_t>(count) > end - s) count = static_cast<unsigned>(end - s);
    if (count == 0) break;
    m = m * kIntegerPowersOfTen[count] + digitsValue(word, count);
    s += count;
    if (count < 8) {
      *mantissa = m;
      return s;
    }
  }
  while (s < end && isDigit(static_cast<uint8_t>(*s)))
    m = m * 10 + static_cast<uint64_t>(*s++ - '0');
  *mantissa = m;
  return s;
}

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kMaxExactInteger = uint64_t{1} << 53;

// Whether long double is the x87 format, with a 64-bit significand: then
// every mantissa of up to 19 digits and 10^k up to k = 27 are exact in it.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool kWideLongDouble = std::numeric_limits<long double>::digits == 64;
#else
constexpr bool kWideLongDouble = false;
#endif
constexpr int kMaxWideExponent = 27;

// m * 10^e (or m / 10^-e) for a mantissa of up to 19 digits, rounded to
// 64 bits and then to 53. Rounding twice goes wrong only when the first
// result lies exactly halfway between two doubles: a value on one side of
// such a midpoint cannot round past it, as the midpoint itself has 54 bits.
// So that case alone is left to the general conversion. The results here
// are normal numbers, whose midpoints end in the eleven bits 10000000000 of
// the 64-bit significand.
bool wideQuotient(uint64_t mantissa, int exponent, double* out) {
  static constexpr long double kPowers[kMaxWideExponent + 1] = {
      1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
      1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
      1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
  const long double power = kPowers[exponent < 0 ? -exponent : exponent];
  long double wide = static_cast<long double>(mantissa);
  wide = exponent < 0 ? wide / power : wide * power;
  uint64_t significand;
  std::memcpy(&significand, &wide, sizeof significand);  // the low eight bytes of the x87 format
  if ((significand & 0x7FF) == 0x400) return false;
  *out = static_cast<double>(wide);
  return true;
}

// The value of m * 10^e the quick way for a mantissa m of up to 19 digits,
// or false; then the general conversion is needed.
//  - m <= 2^53 and |e| <= 22: m and 10^|e| are exact doubles, and one
//    multiplication or division rounds once, to the nearest double;
//  - otherwise, with |e| <= 27, the same in long double when it is wide
//    enough (see wideQuotient).
bool quickValue(uint64_t mantissa, int64_t exponent, double* out) {
#if FLT_EVAL_METHOD != 0
  return false;  // intermediate results with excess precision would round twice
#endif
  if (mantissa <= kMaxExactInteger && exponent < 0 && exponent >= -22) {
    *out = static_cast<double>(mantissa) / kExactPowersOfTen[-exponent];
    return true;
  }
  if (mantissa <= kMaxExactInteger && exponent >= 0 && exponent <= 22) {
    *out = static_cast<double>(mantissa) * kExactPowersOfTen[exponent];
    return true;
  }
  return kWideLongDouble && exponent >= -kMaxWideExponent && exponent <= kMaxWideExponent &&
         wideQuotient(mantissa, static_cast<int>(exponent), out);
}

// The exact conversion of the literal [p, end), whose exponent mark is at
// `mark` (`end` without one). `exponent` is the written exponent as it
// counts, `exponentCut` whether digits of it were ignored, and `belowOne`
// whether the literal's value is below one.
[[gnu::noinline]] NumberRead readExactly(const char* p, const char* mark, const char* end,
                                         int64_t exponent, bool exponentCut, bool belowOne) {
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
  if (ec == std::errc::result_out_of_range && belowOne) return {end, *p == '-' ? -0.0 : 0.0};
  return {end, *p == '-' ? -kInfinity : kInfinity};  // too large: nearest to infinity
}
}  // namespace

NumberRead readNumber(const char* p, const char* end, const char* readable) {
  const bool negative = *p == '-';
  const char* s = p + (negative ? 1 : 0);
  // The significant digits, from the first that is not zero, form the
  // mantissa; the decimal exponent applies to its last digit.
  const char* lead = s;
  uint64_t mantissa = 0;
  s = readDigits(s, end, readable, &mantissa);
  int64_t digits = s - lead;
  int64_t leadPower = digits - 1;  // of the leading significant digit, before the exponent
  int64_t exponent = 0;
  if (s < end && *s == '.') {
    const char* fraction = ++s;
    if (*lead == '0') {
      // The integer part is 0: zeros after the point are not significant.
      while (s < end && *s == '0') ++s;
      lead = s;
      digits = 0;
      leadPower = fraction - s - 1;
    }
    const char* rest = s;
    s = readDigits(s, end, readable, &mantissa);
    digits += s - rest;
    exponent = fraction - s;
  }
  const char* const mark = s;
  int64_t written = 0;
  bool exponentCut = false;
  if (s < end && (*s == 'e' || *s == 'E')) {
    ++s;
    const bool negativeExponent = s < end && *s == '-';
    if (s < end && (*s == '-' || *s == '+')) ++s;
    for (; s < end && isDigit(static_cast<uint8_t>(*s)); ++s) {
      if (written < kExponentCap) {
        written = written * 10 + (*s - '0');
      } else {
        exponentCut = true;
      }
    }
    if (negativeExponent) written = -written;
    exponent += written;
  }
  if (digits <= 19) {
    double value;
    if (mantissa == 0) return {s, negative ? -0.0 : 0.0};
    if (quickValue(mantissa, exponent, &value)) return {s, negative ? -value : value};
  } else if (digits == 20 && exponent == 0 && *lead == '1' && mantissa >= 10000000000000000000u) {
    // 20 digits from 1 wrap around exactly when they reach 2^64 (less
    // than 2 * 10^19), and below that they are exact in 64 bits: the
    // conversion to double rounds once.
    const double value = static_cast<double>(mantissa);
    return {s, negative ? -value : value};
  }
  return readExactly(p, mark, s, written, exponentCut, leadPower + written < 0);
}

}  // namespace strandel::json
