#include "json/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace strandel::json {

namespace {

// Below 2^53 every integral double is printed exactly by its integer digits,
// which are also its shortest round-trip digits.
constexpr double kExactIntegerLimit = 9007199254740992.0;
// Outside [1e-6, 1e21) numbers take the exponent form.
constexpr double kPlainLow = 1e-6;
constexpr double kPlainHigh = 1e21;

char* copy(char* out, const char* from, size_t count) {
  std::memcpy(out, from, count);
  return out + count;
}

char* fill(char* out, char c, int count) {
  for (int i = 0; i < count; ++i) *out++ = c;
  return out;
}

// Lays out the shortest digits of a positive finite `a`. std::to_chars in
// scientific form gives them as "d[.ddd]e±XX"; they stand for
// 0.d1...dn * 10^point with point = ±XX + 1.
char* writeMagnitude(double a, char* out) {
  char sci[kNumberTextCapacity];
  const char* end = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific).ptr;
  const char* e = end - 4;  // the exponent has two or three digits
  if (*e != 'e') --e;
  int exponent = 0;
  for (const char* p = e + 2; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  if (e[1] == '-') exponent = -exponent;

  if (a < kPlainLow || a >= kPlainHigh) {
    out = copy(out, sci, static_cast<size_t>(e - sci));
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    return std::to_chars(out, out + 4, exponent < 0 ? -exponent : exponent).ptr;
  }
  // The digits after the first.
  const char* rest = sci + 2;
  const int restCount = e > sci + 1 ? static_cast<int>(e - rest) : 0;
  const int point = exponent + 1;
  if (point <= 0) {
    out = copy(out, "0.", 2);
    out = fill(out, '0', -point);
    *out++ = sci[0];
    return copy(out, rest, static_cast<size_t>(restCount));
  }
  *out++ = sci[0];
  if (point > restCount) {
    out = copy(out, rest, static_cast<size_t>(restCount));
    return fill(out, '0', point - 1 - restCount);
  }
  out = copy(out, rest, static_cast<size_t>(point - 1));
  *out++ = '.';
  return copy(out, rest + point - 1, static_cast<size_t>(restCount - point + 1));
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Scaled values stay below this in the quick search for short digits.
constexpr double kScaledLimit = 562949953421312.0;  // 2^49

// The integer nearest to `scaled` (0 <= scaled < 2^49) when that integer
// divided by 10^k reads back as `a`, else -1. Adding and taking away 2^52 rounds to an
// integer, ties to even, without a call.
double fitAtScale(double a, double scaled, int k) {
  const double m = (scaled + 4503599627370496.0) - 4503599627370496.0;
  return m / kPowersOfTen[k] == a ? m : -1;
}

// The shortest digits of a positive non-integral `a` from 1e-6 up, when
// some decimal with at most k fractional digits, k <= 22, reads back as `a`
// while a * 10^k < 2^49. Returns the end of the plain text, or nullptr.
//
// Why the result is exact: at scale k the decimals that read back as `a`
// lie within half an ulp of a * 10^k, less than 1/8 there, and the rounded
// product is within 1/16 of the exact one; so at most one integer m fits,
// and when one does, it is the product rounded to an integer. Whether m /
// 10^k reads back as `a` is then decided by one correctly rounded division
// of two exact doubles. A fit at scale k also fits at every larger scale,
// so the first k that fits gives the fewest digits, and m is the only
// sequence of that length.
char* writeShortFraction(double a, char* out) {
  // A scale k with 2^e * 10^k <= 2^49, where a < 2^e, keeps a * 10^k below
  // the limit; 78913 / 2^18 is just below log10(2).
  const int e = static_cast<int>(std::bit_cast<uint64_t>(a) >> 52) - 1022;
  const int top = std::min(22, (49 - e) * 78913 >> 18);
  // Most numbers with many digits fit at no scale: one test tells.
  if (top <= 0 || fitAtScale(a, a * kPowersOfTen[top], top) < 0) return nullptr;
  int k = 1;
  double m;
  while ((m = fitAtScale(a, a * kPowersOfTen[k], k)) < 0) ++k;
  char digits[24];
  const int count = static_cast<int>(
      std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(m)).ptr - digits);
  if (count > k) {
    out = copy(out, digits, static_cast<size_t>(count - k));
    *out++ = '.';
    return copy(out, digits + count - k, static_cast<size_t>(k));
  }
  out = copy(out, "0.", 2);
  out = fill(out, '0', k - count);
  return copy(out, digits, static_cast<size_t>(count));
}

}  // namespace

size_t formatNumber(double value, char* buffer) {
  if (!std::isfinite(value)) {
    std::memcpy(buffer, "null", 4);
    return 4;
  }
  char* out = buffer;
  if (std::signbit(value)) *out++ = '-';
  const double a = std::fabs(value);
  if (a == 0) {
    *out++ = '0';
  } else if (a < kExactIntegerLimit && static_cast<double>(static_cast<uint64_t>(a)) == a) {
    out = std::to_chars(out, buffer + kNumberTextCapacity, static_cast<uint64_t>(a)).ptr;
  } else if (char* end = a >= kPlainLow ? writeShortFraction(a, out) : nullptr) {
    out = end;
  } else {
    out = writeMagnitude(a, out);
  }
  return static_cast<size_t>(out - buffer);
}

}  // namespace strandel::json
