// Number literals to the nearest double.
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "json/byte_classes.h"
#include "json/value_builder.h"

namespace strandel::json {

namespace {
// Exponent digits count only while the exponent is below this; the rest
// are ignored, so a written exponent of 10000 or more acts as one from
// 10000 to 99999 whatever its length.
constexpr int64_t kExponentCap = 10000;

struct Exponent {
  int64_t value = 0;
  bool digitsIgnored = false;
};

// The exponent after the mark at `mark`, sign applied.
Exponent readExponent(std::string_view text, size_t mark) {
  Exponent exponent;
  size_t i = mark + 1;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  for (; i < text.size(); ++i) {
    if (exponent.value < kExponentCap) {
      exponent.value = exponent.value * 10 + (text[i] - '0');
    } else {
      exponent.digitsIgnored = true;
    }
  }
  if (negative) exponent.value = -exponent.value;
  return exponent;
}

// The power of ten of the leading non-zero digit of `mantissa` (sign, digits
// and optional fraction), before the exponent is applied. The mantissa is
// known not to be zero.
int64_t leadingDigitPower(std::string_view mantissa) {
  size_t i = mantissa[0] == '-' ? 1 : 0;
  while (i < mantissa.size() && mantissa[i] == '0') ++i;
  size_t integerStart = i;
  while (i < mantissa.size() && isDigit(static_cast<uint8_t>(mantissa[i]))) ++i;
  if (i > integerStart) return static_cast<int64_t>(i - integerStart) - 1;
  // Only zeros before the point: count the zeros after it.
  size_t fractionStart = i + 1;
  size_t j = fractionStart;
  while (j < mantissa.size() && mantissa[j] == '0') ++j;
  return -static_cast<int64_t>(j - fractionStart) - 1;
}

Error rangeError(std::string_view text) {
  std::string message = "number ";
  message += text;
  message += " cannot be decoded into a double-precision number";
  return Error::failure(std::move(message));
}
}  // namespace

Error parseNumber(std::string_view text, double* out) {
  // Short integers, the most common numbers, are exact in a double: up to
  // 15 digits stay below 2^53.
  bool negative = !text.empty() && text[0] == '-';
  size_t digitCount = text.size() - (negative ? 1 : 0);
  if (digitCount <= 15) {
    uint64_t integer = 0;
    size_t i = negative ? 1 : 0;
    while (i < text.size() && isDigit(static_cast<uint8_t>(text[i]))) {
      integer = integer * 10 + static_cast<uint64_t>(text[i] - '0');
      ++i;
    }
    if (i == text.size()) {
      *out = negative ? -static_cast<double>(integer) : static_cast<double>(integer);
      return Error();
    }
  }
  size_t mark = 0;
  while (mark < text.size() && text[mark] != 'e' && text[mark] != 'E') ++mark;
  if (mark == text.size()) mark = std::string_view::npos;
  Exponent exponent;
  std::string capped;  // only for exponents long enough to be cut
  std::string_view digits = text;
  if (mark != std::string_view::npos) {
    exponent = readExponent(text, mark);
    if (exponent.digitsIgnored) {
      capped.assign(text.substr(0, mark + 1));
      capped += std::to_string(exponent.value);
      digits = capped;
    }
  }
  double value;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc()) {
    *out = value;
    return Error();
  }
  if (ec != std::errc::result_out_of_range) return rangeError(text);  // not a number literal
  // Out of range, which the conversion reports alike for overflow and for a
  // value too small even for a subnormal. Tell them apart by magnitude: below
  // one it can only be too small, and that rounds to a zero of its sign.
  std::string_view mantissa = text.substr(0, mark);
  if (leadingDigitPower(mantissa) + exponent.value < 0) {
    *out = negative ? -0.0 : 0.0;
    return Error();
  }
  return rangeError(text);
}

}  // namespace strandel::json
