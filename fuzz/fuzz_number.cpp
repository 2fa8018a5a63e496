// Numbers both ways. Eight bytes are a double: its text reads back to the
// same bits and has the shortest round-trip digits. Any other input
// becomes a number literal: parsing agrees with the C library's correctly
// rounded strtod, an independent exact conversion.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <string>

#include "json/number_text.h"
#include "json/value_builder.h"

using namespace strandel::json;

namespace {

void checkFormat(double value) {
  char text[64];
  size_t length = formatNumber(value, text);
  double back;
  if (!parseNumber(std::string_view(text, length), &back).ok()) std::abort();
  if (std::memcmp(&back, &value, sizeof value) != 0) std::abort();
  // The same significant digits as the shortest round-trip form of the
  // standard library: as few as needed, and of those the nearest.
  if (value == 0) return;
  char shortest[64];
  auto r = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
  std::string wanted;
  for (char* p = shortest; p < r.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') wanted += *p;
  }
  std::string digits;
  for (size_t i = 0; i < length && text[i] != 'e'; ++i) {
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  }
  size_t first = digits.find_first_not_of('0');
  size_t last = digits.find_last_not_of('0');
  if (digits.substr(first, last - first + 1) != wanted) std::abort();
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
