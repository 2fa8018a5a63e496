// The number token against the general path: whether a literal is well
// formed and where it ends, as the syntax scanner sees it, and that every
// literal taken as written is exactly the text the writer makes of the
// double the reader gives. Inputs become literals of any bytes, of the
// bytes numbers are made of, or decimals shaped near the edges of the
// as-written rule (15 significant digits, 1e-6, 1e21, the exponents of
// the normal doubles, zeros at the end).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/number_token_oracle.h"

using namespace strandel::json;

namespace {

constexpr char kNumberBytes[] = "0123456789.eE+-";

// A decimal of 1 to 18 significant digits with its point anywhere from
// seven zeros in front of them to eight zeros after them, or written with
// one digit before the point and an exponent near the ends of the range
// where the writer uses one (7, 21, 307); sometimes with a zero at the end
// of its fraction, an exponent (more of one), or one more byte.
std::string shaped(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto take = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  const uint8_t flags = take();
  const int count = 1 + take() % 18;
  std::string digits;
  for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + take() % 10);
  if (digits[0] == '0') digits[0] = '1';
  const uint8_t place = take();
  const int point = static_cast<int>(place % (count + 16)) - 7;  // digits before the point
  std::string text = flags & 1 ? "-" : "";
  if (flags & 128) {
    text += digits.substr(0, 1);
    if (count > 1) text += "." + digits.substr(1);
    if (flags & 2) text += count > 1 ? "0" : ".0";
    text += flags & 8 ? 'E' : 'e';
    if ((flags & 48) != 48) text += flags & 16 ? '+' : '-';
    if (flags & 64) text += '0';
    static constexpr int kEdges[] = {7, 21, 307};
    return text + std::to_string(kEdges[place % 3] + (place >> 2) % 9 - 4);
  }
  if (point <= 0) {
    text += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (point < count) {
    text += digits.substr(0, static_cast<size_t>(point)) + "." +
            digits.substr(static_cast<size_t>(point));
  } else {
    text += digits + std::string(static_cast<size_t>(point - count), '0');
  }
  if (flags & 2) text += text.find('.') == std::string::npos ? ".0" : "0";
  if (flags & 4) {
    text += flags & 8 ? 'E' : 'e';
    if (flags & 16) text += flags & 32 ? '+' : '-';
    text += std::to_string(take() % 40);
  }
  if (flags & 64) text += kNumberBytes[take() % (sizeof kNumberBytes - 1)];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string literal;
  switch (data[0] % 3) {
    case 0:  // any bytes after a first digit or minus sign
      literal.assign(reinterpret_cast<const char*>(data), size);
      literal[0] = data[0] & 8 ? '-' : static_cast<char>('0' + data[0] % 10);
      break;
    case 1:  // only the bytes numbers are made of, after a first digit or minus sign
      literal = data[0] & 8 ? "-" : std::string(1, static_cast<char>('0' + (data[0] >> 4) % 10));
      for (size_t i = 1; i < size; ++i) literal += kNumberBytes[data[i] % (sizeof kNumberBytes - 1)];
      break;
    default:
      literal = shaped(data + 1, size - 1);
      break;
  }
  const OracleVerdict verdict = checkNumberToken(literal);
  if (!verdict.problem.empty()) {
    std::fprintf(stderr, "literal \"%s\": %s\n", literal.c_str(), verdict.problem.c_str());
    std::abort();
  }
  return 0;
}
