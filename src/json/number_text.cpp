#include "json/number_text.h"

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

char* writeDigits(char* out, const char* digits, size_t count) {
  std::memcpy(out, digits, count);
  return out + count;
}

char* writeRepeated(char* out, char c, int count) {
  for (int i = 0; i < count; ++i) *out++ = c;
  return out;
}

// Lays out the shortest digits of a positive finite `a`. std::to_chars in
// scientific form gives them as "d[.ddd]e±XX"; they stand for
// 0.d1...dn * 10^point with point = XX + 1.
char* writeMagnitude(double a, char* out) {
  char sci[kNumberTextCapacity];
  char* end = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific).ptr;

  char digits[20];
  size_t count = 0;
  const char* p = sci;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  ++p;  // the 'e'
  bool negativeExponent = *p++ == '-';
  int exponent = 0;
  for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  if (negativeExponent) exponent = -exponent;

  const int n = static_cast<int>(count);
  const int point = exponent + 1;

  if (a < kPlainLow || a >= kPlainHigh) {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      out = writeDigits(out, digits + 1, count - 1);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    return std::to_chars(out, out + 4, magnitude).ptr;
  }
  if (point >= n) {
    out = writeDigits(out, digits, count);
    return writeRepeated(out, '0', point - n);
  }
  if (point > 0) {
    out = writeDigits(out, digits, static_cast<size_t>(point));
    *out++ = '.';
    return writeDigits(out, digits + point, static_cast<size_t>(n - point));
  }
  *out++ = '0';
  *out++ = '.';
  out = writeRepeated(out, '0', -point);
  return writeDigits(out, digits, count);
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
  } else if (a < kExactIntegerLimit && a == std::floor(a)) {
    out = std::to_chars(out, buffer + kNumberTextCapacity, static_cast<uint64_t>(a)).ptr;
  } else {
    out = writeMagnitude(a, out);
  }
  return static_cast<size_t>(out - buffer);
}

}  // namespace strandel::json
