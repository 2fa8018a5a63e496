// Numbers both ways. Eight bytes are a double: its text reads back to the
// same bits and is the standard library's shortest round-trip digits, laid
// out by the rules, both by the quick ways and by the exact search alone.
// Any other input becomes a number literal: parsing agrees with the C
// library's correctly rounded strtod, an independent exact conversion.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "json/number_text.h"
#include "json/value_builder.h"

using namespace strandel::json;

namespace {

// The text the rules ask for, from the standard library's shortest digits
// ("d[.ddd]e±XX": as few as read back, of those the nearest), laid out
// plain from 1e-6 up to below 1e21 and with an exponent otherwise.
std::string expectedText(double value) {
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  const double a = std::fabs(value);
  char sci[64];
  const char* end = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific).ptr;
  const char* e = sci;
  while (*e != 'e') ++e;
  std::string digits(1, sci[0]);
  if (e > sci + 1) digits.append(sci + 2, static_cast<size_t>(e - sci - 2));
  const int n = static_cast<int>(digits.size());
  const int point = std::atoi(std::string(e + 1, end).c_str()) + 1;  // 0.d1...dn * 10^point
  std::string text = std::signbit(value) ? "-" : "";
  if (a < 1e-6 || a >= 1e21) {
    text += digits[0];
    if (n > 1) text += "." + digits.substr(1);
    text += point - 1 < 0 ? "e-" : "e+";
    return text + std::to_string(std::abs(point - 1));
  }
  if (point <= 0) return text + "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  if (point >= n) return text + digits + std::string(static_cast<size_t>(point - n), '0');
  return text + digits.substr(0, static_cast<size_t>(point)) + "." +
         digits.substr(static_cast<size_t>(point));
}

void checkFormat(double value) {
  char text[kNumberTextCapacity];
  size_t length = formatNumber(value, text);
  double back;
  if (!parseNumber(std::string_view(text, length), &back).ok()) std::abort();
  if (std::memcmp(&back, &value, sizeof value) != 0) std::abort();
  // The same digits as the shortest round-trip form of the standard
  // library, in the same layout; the exact search alone agrees.
  const std::string expected = expectedText(value);
  if (std::string_view(text, length) != expected) std::abort();
  length = formatNumberExactly(value, text);
  if (std::string_view(text, length) != expected) std::abort();
}

void checkParse(const uint8_t* data, size_t size) {
  // Digits from the input bytes, with an optional point and a bounded
  // exponent, so that strtod's result never saturates.
  std::string text;
  if (data[0] & 1) text += '-';
  size_t digits = 0;
  bool point = false;
  for (size_t i = 1; i < size && digits < 800; ++i) {
    if ((data[i] & 0xF0) == 0xF0 && !point && digits > 0) {
      text += '.';
      point = true;
    }
    text += static_cast<char>('0' + data[i] % 10);
    ++digits;
  }
  if (digits == 0) return;
  if (text[text.size() - 1] == '.') text += '0';
  size_t lead = text[0] == '-' ? 1 : 0;
  if (text[lead] == '0' && text.size() > lead + 1 && text[lead + 1] != '.') return;  // leading zero
  int exponent = static_cast<int>((data[0] >> 1) * 5) - 330;
  text += 'e' + std::to_string(exponent);

  double expected = std::strtod(text.c_str(), nullptr);
  double got;
  strandel::Error e = parseNumber(text, &got);
  if (std::isinf(expected)) {
    if (e.ok()) std::abort();
    return;
  }
  if (!e.ok() || std::memcmp(&got, &expected, sizeof got) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 8) {
    double value;
    std::memcpy(&value, data, sizeof value);
    if (std::isfinite(value)) checkFormat(value);
    return 0;
  }
  if (size > 0) checkParse(data, size);
  return 0;
}
