// The text the output rules ask for a number, from the standard library's
// shortest digits, for tests and fuzzers to hold the writer to.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace strandel::json {

// The shortest digits of std::to_chars (as few as read back, of those the
// nearest), laid out here by the rules: plain from 1e-6 up to below 1e21,
// else with an exponent ("d[.ddd]e±X").
inline std::string expectedNumberText(double value) {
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

}  // namespace strandel::json
