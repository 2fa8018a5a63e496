// Numbers both ways. Eight bytes are a double: its text reads back to the
// same bits and is the standard library's shortest round-trip digits, laid
// out by the rules, both by the quick ways and by the exact search alone.
// Any other input becomes a number literal, shaped by its first byte to
// reach each quick way of the reader: reading agrees with the C library's
// correctly rounded strtod, an independent exact conversion.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include "json/number/number_text.h"
#include "json/number/number_token.h"
#include "json/number/parse_number.h"
#include "support/number_text_oracle.h"

using namespace strandel::json;

namespace {

void checkFormat(double value) {
  char text[kNumberTextCapacity];
  size_t length = formatNumber(value, text);
  const NumberRead back = readNumber(text, text + length, text + length);
  if (!back.inRange() || back.end != text + length) std::abort();
  if (std::memcmp(&back.value, &value, sizeof value) != 0) std::abort();
  // The same digits as the shortest round-trip form of the standard
  // library, in the same layout; the exact search alone agrees.
  const std::string expected = expectedNumberText(value);
  if (std::string_view(text, length) != expected) std::abort();
  length = formatNumberExactly(value, text);
  if (std::string_view(text, length) != expected) std::abort();
}

// The fuzzer's bytes, taken from the front; zeros once they run out.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t take(int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      value = value << 8 | (size_ > 0 ? *data_ : 0);
      if (size_ > 0) ++data_, --size_;
    }
    return value;
  }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// The literal of digits times 10^exponent, with the point placed, the
// exponent written and the zeros added as `style` says: the same value in
// the forms that the reader takes apart differently.
std::string literal(bool negative, std::string digits, int exponent, uint8_t style) {
  std::string text = negative ? "-" : "";
  if (style & 1) {
    // A point inside the digits, or 0.000ddd.
    const size_t size = digits.size();
    const size_t place = (style >> 1) % (size + 3);
    if (place + 1 < size) {
      exponent += static_cast<int>(size - 1 - place);
      digits.insert(place + 1, ".");
    } else {
      const size_t zeros = place + 1 - size;
      exponent += static_cast<int>(zeros + size);
      digits = "0." + std::string(zeros, '0') + digits;
    }
  } else if ((style & 6) == 2 && exponent > 0 && exponent < 30 && digits != "0") {
    digits.append(static_cast<size_t>(exponent), '0');  // the exponent as zeros
    exponent = 0;
  } else if ((style & 6) == 4) {
    digits += ".00";  // trailing zeros count as digits
  }
  text += digits;
  if (exponent != 0 || (style & 0x40)) {
    text += style & 0x20 ? 'E' : 'e';
    if (exponent >= 0 && (style & 0x10)) text += '+';
    if (style & 0x80) text += exponent < 0 ? "-000" : "000";  // leading zeros count nothing
    else if (exponent < 0) text += '-';
    text += std::to_string(exponent < 0 ? -exponent : exponent);
  }
  return text;
}

// Exponents where the quick ways change: exact powers of ten end at 22,
// exact 64-bit powers of five at 27 and 128-bit ones at 55; the rest are
// the ends of the doubles and of the reader's table of powers.
constexpr int kEdgeExponents[] = {0,    1,    -1,   22,  -22, 23,  -23,  27,  -27, 28,
                                  -28,  55,   -55,  56,  -56, 290, 292,  308, 309, -300,
                                  -307, -308, -323, -324, -325, -340, -342, -343, -4, 16};

constexpr uint64_t kPowersOfTen[] = {1,
                                     10,
                                     100,
                                     1000,
                                     10000,
                                     100000,
                                     1000000,
                                     10000000,
                                     100000000,
                                     1000000000,
                                     10000000000,
                                     100000000000,
                                     1000000000000,
                                     10000000000000,
                                     100000000000000,
                                     1000000000000000,
                                     10000000000000000,
                                     100000000000000000,
                                     1000000000000000000,
                                     10000000000000000000u};

// A mantissa of 1 to 20 digits near a place where rounding is hard: 2^53,
// 2^64, 10^19, a power of two times a tie, or anywhere.
uint64_t shapedMantissa(Bytes& bytes) {
  const uint8_t kind = static_cast<uint8_t>(bytes.take(1));
  const uint64_t random = bytes.take(8);
  const int64_t delta = static_cast<int8_t>(bytes.take(1));
  switch (kind % 8) {
    case 0:
      return (uint64_t{1} << 53) + static_cast<uint64_t>(delta);
    case 1:
      return 0 - static_cast<uint64_t>(delta < 0 ? -delta : delta) - 1;  // just below 2^64
    case 2:
      return kPowersOfTen[19] + static_cast<uint64_t>(delta);
    case 3: {
      // (2^53 + odd) * 2^k: a tie when the power of ten is 1, near one else.
      const int shift = (kind >> 3) % 11;
      return ((uint64_t{1} << 53) | (random >> 11) | 1) << shift;
    }
    case 4:
      return random % kPowersOfTen[(kind >> 3) % 20] + 1;  // 1 to 19 digits
    default:
      return random;
  }
}

// An exact tie, or its neighbour: a 54-bit odd significand, which lies
// halfway between two doubles, written as w * 10^q with w < 2^64. That
// needs q from -3 to 23: the odd part of w * 10^q has to stay below 2^54.
void shapedTie(Bytes& bytes, uint64_t* mantissa, int* exponent) {
  const int q = static_cast<int>(bytes.take(1) % 27) - 3;
  const uint64_t random = bytes.take(8);
  const uint64_t nudge = bytes.take(1) % 3;
  if (q > 0) {
    // 5^q * r with r odd, the product in [2^53, 2^54); w is r times a
    // small power of two.
    uint64_t power = 1;
    for (int i = 0; i < q; ++i) power *= 5;
    const uint64_t low = ((uint64_t{1} << 53) + power - 1) / power;
    const uint64_t high = ((uint64_t{1} << 54) - 1) / power;
    uint64_t r = low + random % (high - low + 1);
    if ((r & 1) == 0) r = r + 1 <= high ? r + 1 : r - 1;
    *mantissa = r << (random >> 61);
  } else {
    // The odd significand itself, times 10^-q (below 2^54 * 1000 < 2^64).
    *mantissa = (uint64_t{1} << 53) | (random >> 11) | 1;
    for (int i = 0; i < -q; ++i) *mantissa *= 10;
  }
  *mantissa = *mantissa + nudge - 1;
  *exponent = q;
}

// The midpoint between a double and the next one up, written with a
// chosen number of significant digits and possibly nudged in the last:
// near ties over the whole range, subnormals and the largest included.
std::string nearTie(Bytes& bytes, bool negative, uint8_t style) {
  if constexpr (std::numeric_limits<long double>::digits < 64) return std::string();
  uint64_t bits = bytes.take(8) & 0x7FFFFFFFFFFFFFFF;
  if (bits >= 0x7FF0000000000000) bits = 0x7FEFFFFFFFFFFFFF;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  const double next = std::nextafter(value, std::numeric_limits<double>::infinity());
  // Exact in long double: both have 53 bits and the same exponent or one apart.
  const long double midpoint = std::isinf(next) ? static_cast<long double>(value) + std::ldexp(1.0L, 970)
                                                : (static_cast<long double>(value) + next) / 2;
  char text[80];
  std::snprintf(text, sizeof text, "%.40Le", midpoint);
  std::string digits;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits += *p;
  }
  const int power = std::atoi(p + 1);
  // Mostly as many digits as the quick ways take, sometimes more.
  const uint8_t length = static_cast<uint8_t>(bytes.take(1));
  const size_t count = length < 160 ? 15 + length % 6 : 1 + length % 40;
  digits.resize(count);
  const uint8_t nudge = static_cast<uint8_t>(bytes.take(1) % 3);
  if (nudge == 1 && digits.back() < '9') ++digits.back();
  if (nudge == 2 && digits.back() > '0' && count > 1) --digits.back();
  return literal(negative, digits, power - static_cast<int>(count) + 1, style);
}

// Digits from the input bytes, with an optional point and a bounded
// exponent: mantissas of any length, which go the general way.
std::string freeDigits(Bytes& bytes, bool negative) {
  const int exponent = static_cast<int>(bytes.take(1) % 140) * 5 - 360;
  std::string text = negative ? "-" : "";
  size_t digits = 0;
  bool point = false;
  const uint8_t* data = bytes.data();
  for (size_t i = 0; i < bytes.size() && digits < 800; ++i) {
    if ((data[i] & 0xF0) == 0xF0 && !point && digits > 0) {
      text += '.';
      point = true;
    }
    text += static_cast<char>('0' + data[i] % 10);
    ++digits;
  }
  if (digits == 0) return std::string();
  if (text.back() == '.') text += '0';
  const size_t lead = negative ? 1 : 0;
  if (text[lead] == '0' && text.size() > lead + 1 && text[lead + 1] != '.') return std::string();
  return text + 'e' + std::to_string(exponent);
}

// Reads `text` three times, with nothing loadable after it, with digits
// that must not be taken after it, and from its token in longer text, and
// compares with strtod.
void checkRead(const std::string& text) {
  if (text.empty()) return;
  const double expected = std::strtod(text.c_str(), nullptr);
  std::vector<char> alone(text.begin(), text.end());  // exactly sized: a load past it is caught
  // More of what looks like a number after the text: digits, a point
  // and an exponent, as the input says.
  std::string after = std::to_string(text.size() % 97) + (text.size() % 2 ? ".5e1" : "e1");
  std::vector<char> padded(text.begin(), text.end());
  padded.insert(padded.end(), after.begin(), after.end());
  padded.resize(padded.size() + 40, ' ');
  // In longer text, as the value parser reads it: from the token of a scan
  // that sees the text go on after the literal.
  std::vector<char> longer(text.begin(), text.end());
  longer.push_back(',');
  longer.insert(longer.end(), after.begin(), after.end());
  longer.resize(longer.size() + 40, ' ');
  for (const std::vector<char>* memory : {&alone, &padded, &longer}) {
    const char* p = memory->data();
    const char* const readable = p + memory->size();
    const NumberRead read = memory == &longer
                                ? readNumber(p, scanNumberToken(p, readable, readable), readable)
                                : readNumber(p, p + text.size(), readable);
    if (read.end != p + text.size()) std::abort();
    if (std::isinf(expected)) {
      if (read.inRange()) std::abort();
      continue;
    }
    if (!read.inRange() || std::memcmp(&read.value, &expected, sizeof expected) != 0) std::abort();
  }
}

void checkParse(const uint8_t* data, size_t size) {
  Bytes bytes(data, size);
  const uint8_t shape = static_cast<uint8_t>(bytes.take(1));
  const bool negative = shape & 0x80;
  const uint8_t style = static_cast<uint8_t>(bytes.take(1));
  switch (shape % 5) {
    case 0:
      return checkRead(freeDigits(bytes, negative));
    case 1: {
      // A shaped mantissa at an edge exponent or any nearby.
      const uint64_t mantissa = shapedMantissa(bytes);
      const uint8_t pick = static_cast<uint8_t>(bytes.take(1));
      int exponent = kEdgeExponents[pick % std::size(kEdgeExponents)] + (pick >> 5) - 4;
      if (pick % 2) exponent = static_cast<int>(bytes.take(2) % 700) - 360;
      return checkRead(literal(negative, std::to_string(mantissa), exponent, style));
    }
    case 2: {
      uint64_t mantissa;
      int exponent;
      shapedTie(bytes, &mantissa, &exponent);
      return checkRead(literal(negative, std::to_string(mantissa), exponent, style));
    }
    case 3:
      return checkRead(nearTie(bytes, negative, style));
    default: {
      // Short numbers, the usual ones: up to eight digits and a small exponent.
      const uint64_t mantissa = bytes.take(4) % kPowersOfTen[1 + bytes.take(1) % 8];
      const int exponent = static_cast<int>(bytes.take(1) % 64) - 40;
      return checkRead(literal(negative, std::to_string(mantissa), exponent, style));
    }
  }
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
