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
  } else {
    out = writeMagnitude(a, out);
  }
  return static_cast<size_t>(out - buffer);
}

}  // namespace strandel::json
