#include "json/number_digits.h"

#include <gtest/gtest.h>

#include <string>

namespace strandel::json::number_digits {
namespace {

struct MantissaCase {
  std::string text;  // a mantissa, then what follows it
  size_t length;     // of the mantissa
  uint64_t mantissa;
  int64_t exponent;
  int64_t digits;
  bool atOnce;  // within reach of readAtOnce
};

const MantissaCase kCases[] = {
    {"0,", 1, 0, 0, 1, true},
    {"1234]", 4, 1234, 0, 4, true},
    {"0.5736,", 6, 5736, -4, 5, true},
    {"755528.82923120854e3", 18, 75552882923120854, -11, 17, true},
    {"0.000123 ", 8, 123, -6, 7, true},
    {"9007199254740993.0}", 18, 90071992547409930, -1, 17, true},
    {"1234567890123456,", 16, 1234567890123456, 0, 16, true},
    {"1.234567890123456789E5", 20, 1234567890123456789, -18, 19, true},
    {"9999999999999999999,", 19, 9999999999999999999u, 0, 19, true},
    {"18446744073709551615,", 20, 18446744073709551615u, 0, 20, true},
    {"0.9999999999999999999,", 21, 9999999999999999999u, -19, 20, true},
    // More than sixteen digits before the point and some after it.
    {"12345678901234567.8,", 19, 123456789012345678, -1, 18, false},
    {"1844674407370955161.5,", 21, 18446744073709551615u, -1, 20, false},
};

// The text padded so that 32 bytes can be loaded past the mantissa's start.
std::string padded(const std::string& text) { return text + std::string(40, ' '); }

TEST(NumberDigits, WordsReadTheMantissa) {
  for (const MantissaCase& c : kCases) {
    const std::string text = padded(c.text);
    const Mantissa m = readByWords(text.data(), text.data() + c.text.size(), text.data() + text.size());
    EXPECT_EQ(m.end - text.data(), static_cast<ptrdiff_t>(c.length)) << c.text;
    EXPECT_EQ(m.mantissa, c.mantissa) << c.text;
    EXPECT_EQ(m.exponent, c.exponent) << c.text;
    EXPECT_EQ(m.digits, c.digits) << c.text;
  }
}

// The digits are counted past 19, which the caller checks; the value wraps.
TEST(NumberDigits, WordsCountLongMantissas) {
  const std::string text = padded("0.00000000000000000000123456789012345678901234567890,");
  const Mantissa m = readByWords(text.data(), text.data() + 53, text.data() + text.size());
  EXPECT_EQ(m.end - text.data(), 52);
  EXPECT_EQ(m.digits, 51);
  EXPECT_EQ(m.exponent, -50);
}

#if defined(__SSE2__)
TEST(NumberDigits, AtOnceReadsTheSameAsWords) {
  for (const MantissaCase& c : kCases) {
    const std::string text = padded(c.text);
    for (size_t end : {c.length, c.text.size(), text.size()}) {
      const Mantissa m = readAtOnce(text.data(), text.data() + end);
      if (!c.atOnce) {
        EXPECT_EQ(m.digits, 0) << c.text;  // left to the words
        continue;
      }
      EXPECT_EQ(m.end - text.data(), static_cast<ptrdiff_t>(c.length)) << c.text;
      EXPECT_EQ(m.mantissa, c.mantissa) << c.text;
      EXPECT_EQ(m.exponent, c.exponent) << c.text;
      EXPECT_EQ(m.digits, c.digits) << c.text;
    }
  }
}

// Digits loadable after the end of the text are not part of the mantissa,
// and mantissas beyond 64 bits are left to the words.
TEST(NumberDigits, AtOnceStopsAtTheEndAndAtTwentyDigits) {
  const std::string text = padded("193456789.01234567890 123456789.01234567890");
  const Mantissa cut = readAtOnce(text.data(), text.data() + 4);
  EXPECT_EQ(cut.end - text.data(), 4);
  EXPECT_EQ(cut.mantissa, 1934u);
  EXPECT_EQ(cut.digits, 4);
  EXPECT_EQ(readAtOnce(text.data(), text.data() + 20).digits, 19);
  EXPECT_EQ(readAtOnce(text.data(), text.data() + 21).digits, 0);  // past 2^64
  const Mantissa below = readAtOnce(text.data() + 22, text.data() + 43);  // 20 digits below 2^64
  EXPECT_EQ(below.digits, 20);
  EXPECT_EQ(below.mantissa, 12345678901234567890u);
  const std::string integers = padded("18446744073709551616 123456789012345678901");
  EXPECT_EQ(readAtOnce(integers.data(), integers.data() + 20).digits, 0);  // 2^64 wraps around
  EXPECT_EQ(readAtOnce(integers.data() + 21, integers.data() + 42).digits, 0);  // 21 digits
}
#endif

}  // namespace
}  // namespace strandel::json::number_digits
