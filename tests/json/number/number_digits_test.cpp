#include "json/number/number_digits.h"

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
  bool atOnce;  // within reach of mantissaOfParts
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

#if defined(STRANDEL_SSE2_PATHS)
// From the counts of digits before and after the point, as the number
// token gives them: the same mantissa as the words, or a refusal.
TEST(NumberDigits, PartsReadTheSameAsWords) {
  for (const MantissaCase& c : kCases) {
    const std::string text = padded(c.text);
    const auto fraction = static_cast<unsigned>(-c.exponent);
    const auto integer = static_cast<unsigned>(c.digits) - fraction;
    uint64_t mantissa = 0;
    EXPECT_EQ(mantissaOfParts(text.data(), integer, fraction, &mantissa), c.atOnce) << c.text;
    if (c.atOnce) {
      EXPECT_EQ(mantissa, c.mantissa) << c.text;
    }
  }
}

// The digits after the counted ones are not part of the mantissa, and
// mantissas beyond 64 bits are refused.
TEST(NumberDigits, PartsStopAfterTheCountAndAtTwentyDigits) {
  const std::string text = padded("193456789.01234567890 123456789.01234567890");
  uint64_t mantissa = 0;
  ASSERT_TRUE(mantissaOfParts(text.data(), 4, 0, &mantissa));
  EXPECT_EQ(mantissa, 1934u);
  ASSERT_TRUE(mantissaOfParts(text.data(), 9, 2, &mantissa));
  EXPECT_EQ(mantissa, 19345678901u);
  ASSERT_TRUE(mantissaOfParts(text.data(), 9, 10, &mantissa));
  EXPECT_EQ(mantissa, 1934567890123456789u);
  EXPECT_FALSE(mantissaOfParts(text.data(), 9, 11, &mantissa));  // past 2^64
  ASSERT_TRUE(mantissaOfParts(text.data() + 22, 9, 11, &mantissa));  // 20 digits below 2^64
  EXPECT_EQ(mantissa, 12345678901234567890u);
  const std::string integers = padded("18446744073709551616 123456789012345678901 99999999999999999.9");
  EXPECT_FALSE(mantissaOfParts(integers.data(), 20, 0, &mantissa));       // 2^64 wraps around
  EXPECT_FALSE(mantissaOfParts(integers.data() + 21, 21, 0, &mantissa));  // 21 digits
  EXPECT_FALSE(mantissaOfParts(integers.data() + 43, 17, 1, &mantissa));  // 17 before a point
  ASSERT_TRUE(mantissaOfParts(integers.data() + 43, 16, 0, &mantissa));
  EXPECT_EQ(mantissa, 9999999999999999u);
}
#endif

}  // namespace
}  // namespace strandel::json::number_digits
