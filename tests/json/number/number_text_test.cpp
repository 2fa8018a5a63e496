#include "json/number/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/number_text_oracle.h"

namespace strandel::json {
namespace {

// Also checks that nothing is written past the capacity (the back of
// which lays out the digits) and that the text lies in the room before it.
std::string format(double x) {
  constexpr size_t kGuard = 16;
  char buffer[kNumberTextCapacity + kGuard];
  std::memset(buffer + kNumberTextCapacity, '#', kGuard);
  const size_t length = formatNumber(x, buffer);
  EXPECT_EQ(std::string(buffer + kNumberTextCapacity, kGuard), std::string(kGuard, '#'))
      << "written past the capacity";
  EXPECT_LE(length, kNumberTextRoom);
  return std::string(buffer, length);
}

// The exact search alone, which formatNumber keeps for what its quick ways
// do not take.
std::string formatExactly(double x) {
  char buffer[kNumberTextCapacity];
  return std::string(buffer, formatNumberExactly(x, buffer));
}

struct NumberRow {
  const char* input;    // a number as it appears in JSON input
  const char* written;  // its text in a record
};

TEST(FormatNumber, WritesEveryExampleNumber) {
  const NumberRow rows[] = {
      {"100", "100"},
      {"1.0", "1"},
      {"1E2", "100"},
      {"12.50", "12.5"},
      {"0.1", "0.1"},
      {"1.5", "1.5"},
      {"-17.25", "-17.25"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"123456789.123456789", "123456789.12345679"},
      {"1125899906842624.25", "1125899906842624.2"},
      {"1125899906842624.75", "1125899906842624.8"},
      {"0.000001", "0.000001"},
      {"2.5e-5", "0.000025"},
      {"9.999999999999997e-7", "9.999999999999997e-7"},
      {"1e-7", "1e-7"},
      {"1.5e-7", "1.5e-7"},
      {"123e-9", "1.23e-7"},
      {"1e-10", "1e-10"},
      {"1e-100", "1e-100"},
      {"5e-324", "5e-324"},
      {"2.2250738585072014e-308", "2.2250738585072014e-308"},
      {"1e20", "100000000000000000000"},
      {"9.999999999999999e20", "999999999999999900000"},
      {"1e21", "1e+21"},
      {"999999999999999999999", "1e+21"},
      {"22e20", "2.2e+21"},
      {"1e100", "1e+100"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"9007199254740993", "9007199254740992"},
      {"12345678901234567890", "12345678901234567000"},
      {"123456789012345678901", "123456789012345680000"},
      {"0", "0"},
      {"-0", "-0"},
      {"-0.0", "-0"},
      {"1e-400", "0"},
      {"-1e-400", "-0"},
      // Around the ends of the exact integer range and of the plain form.
      {"9007199254740991", "9007199254740991"},
      {"-9007199254740992", "-9007199254740992"},
      {"18014398509481988", "18014398509481988"},
      {"0.0000012", "0.0000012"},
      {"-1e-7", "-1e-7"},
      {"-2.2e21", "-2.2e+21"},
      {"4.9406564584124654e-324", "5e-324"},
      // Exponents of one, two and three digits, at the ends of each size.
      {"9e-10", "9e-10"},
      {"1e-99", "1e-99"},
      {"-3e99", "-3e+99"},
      {"1.25e-300", "1.25e-300"},
      {"8e307", "8e+307"},
  };
  for (const NumberRow& row : rows) {
    EXPECT_EQ(format(std::strtod(row.input, nullptr)), row.written) << "input " << row.input;
  }
}

// A decimal 0.d1...dn * 10^point with d1 and dn not zero.
struct Decimal {
  std::string digits;
  int point = 0;
};

// Reads the digits and point position back out of a number text of either form.
Decimal decimalOf(const std::string& text) {
  Decimal d;
  int pointAt = -1;
  size_t i = text[0] == '-' ? 1 : 0;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] == '.') {
      pointAt = static_cast<int>(d.digits.size());
    } else {
      d.digits.push_back(text[i]);
    }
  }
  if (pointAt < 0) pointAt = static_cast<int>(d.digits.size());
  const int exponent = i < text.size() ? std::atoi(text.c_str() + i + 1) : 0;
  size_t lead = d.digits.find_first_not_of('0');
  d.digits.erase(0, lead);
  d.point = pointAt - static_cast<int>(lead) + exponent;
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  return d;
}

double readDecimal(const Decimal& d) {
  std::string text = "0." + d.digits + "e" + std::to_string(d.point);
  return std::strtod(text.c_str(), nullptr);
}

// The first `n` digits of the exact decimal value of a positive double, with
// its point position. glibc prints digits exactly; 40 digits suffice unless
// rounding them carried into the first `n`.
Decimal truncatedDecimal(double a, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%.40e", a);
  std::string digits = std::string(1, text[0]) + std::string(text + 2, 40);
  std::string tail = digits.substr(static_cast<size_t>(n));
  Decimal d;
  if (tail.find_first_not_of('0') == std::string::npos) {
    std::vector<char> exact(1200);
    std::snprintf(exact.data(), exact.size(), "%.800e", a);
    digits = std::string(1, exact[0]) + std::string(exact.data() + 2, 800);
    d.point = std::atoi(std::strchr(exact.data(), 'e') + 1) + 1;
  } else {
    d.point = std::atoi(text + 43) + 1;
  }
  d.digits = digits.substr(0, static_cast<size_t>(n));
  return d;
}

// `a` rounded to `n` significant digits, nearest with ties to an even digit.
Decimal roundedDecimal(double a, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", n - 1, a);
  return decimalOf(text);
}

// Checks one positive finite double against the rules independently of the
// formatter: the text reads back exactly, no decimal with fewer digits reads
// back, among decimals of its length it is the nearest, and the form follows
// the magnitude.
void checkShortestText(double a) {
  SCOPED_TRACE(testing::Message() << "value " << std::hexfloat << a);
  const std::string text = format(a);
  ASSERT_EQ(std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)), std::bit_cast<uint64_t>(a))
      << text;
  EXPECT_EQ(text.find('e') != std::string::npos, a < 1e-6 || a >= 1e21) << text;
  const Decimal written = decimalOf(text);
  const int n = static_cast<int>(written.digits.size());
  ASSERT_GT(n, 0) << text;
  EXPECT_LE(n, 17) << text;

  if (n > 1) {
    // The two decimals of n-1 digits around `a`: if neither reads back,
    // none of that length does.
    Decimal below = truncatedDecimal(a, n - 1);
    Decimal above = below;
    int i = n - 2;
    while (i >= 0 && above.digits[static_cast<size_t>(i)] == '9')
      above.digits[static_cast<size_t>(i--)] = '0';
    if (i < 0) {
      above.digits.insert(above.digits.begin(), '1');
      ++above.point;
    } else {
      ++above.digits[static_cast<size_t>(i)];
    }
    EXPECT_NE(readDecimal(below), a) << text << " has a shorter form 0." << below.digits;
    EXPECT_NE(readDecimal(above), a) << text << " has a shorter form 0." << above.digits;
  }
  const Decimal nearest = roundedDecimal(a, n);
  if (readDecimal(nearest) == a) {
    EXPECT_EQ(written.digits, nearest.digits) << text;
    EXPECT_EQ(written.point, nearest.point) << text;
  }
}

TEST(FormatNumber, RandomDoublesGetTheirShortestNearestDigits) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> digitCount(1, 17);
  std::uniform_int_distribution<int> smallExponent(-30, 30);
  std::uniform_int_distribution<uint64_t> integer(1, uint64_t{1} << 60);
  for (int round = 0; round < 20000; ++round) {
    // Any bit pattern.
    double bits = std::bit_cast<double>(random());
    if (std::isfinite(bits) && bits != 0) checkShortestText(std::fabs(bits));
    // Integers on both sides of 2^53.
    checkShortestText(static_cast<double>(integer(random) >> (round % 40)));
    // Short decimals near the two ends of the plain form.
    std::string text = "0.";
    for (int i = digitCount(random); i > 0; --i)
      text.push_back(static_cast<char>('1' + random() % 9));
    text += 'e';
    text += std::to_string(smallExponent(random));
    checkShortestText(std::strtod(text.c_str(), nullptr));
  }
}

TEST(FormatNumber, TheStandardLibraryOracleLaysOutByTheRules) {
  // The judge of the tests below, on hand-written texts of both forms.
  const std::pair<double, const char*> rows[] = {
      {1e21, "1e+21"},
      {1.5e-7, "1.5e-7"},
      {-2.2e21, "-2.2e+21"},
      {1e-6, "0.000001"},
      {123.456, "123.456"},
      {1e20, "100000000000000000000"},
      {0.25, "0.25"},
      {-0.0, "-0"},
      {5e-324, "5e-324"},
      {7e22, "7e+22"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& [x, text] : rows) EXPECT_EQ(expectedNumberText(x), text);
}

// Both the quick ways and the exact search alone.
void expectLikeTheOracle(const std::vector<double>& values) {
  for (double x : values) {
    const std::string expected = expectedNumberText(x);
    ASSERT_EQ(format(x), expected) << std::hexfloat << x;
    ASSERT_EQ(formatExactly(x), expected) << std::hexfloat << x;
    ASSERT_EQ(format(-x), "-" + expected) << std::hexfloat << -x;
  }
}

void addWithNeighbours(std::vector<double>& values, double x) {
  values.push_back(x);
  values.push_back(std::nextafter(x, 0.0));
  if (x < std::numeric_limits<double>::max()) values.push_back(std::nextafter(x, HUGE_VAL));
}

// Where shortest digits are most likely to go wrong: next to powers of two
// and ten, at the ends of the plain form and of 2^53, and on decimals of
// every length and scale.
TEST(FormatNumber, QuickDigitsAgreeWithTheStandardLibrary) {
  std::vector<double> values;
  auto withNeighbours = [&values](double x) { addWithNeighbours(values, x); };
  for (int e = -30; e <= 66; ++e) withNeighbours(std::ldexp(1.0, e));
  for (int e = -8; e <= 22; ++e) withNeighbours(std::pow(10.0, e));
  for (int i = 0; i <= 100000; ++i) values.push_back(i);
  for (double ten = 10; ten <= 1e17; ten *= 10) {
    for (double x : {ten - 1, ten, ten + 1}) values.push_back(x);
  }
  withNeighbours(1e-6);
  withNeighbours(9007199254740992.0);  // 2^53
  withNeighbours(4503599627370495.5);  // the last halves below 2^52
  withNeighbours(562949953421311.75);
  std::mt19937_64 random(11);
  for (int digits = 1; digits <= 17; ++digits) {
    for (int scale = 1; scale <= 22; ++scale) {
      for (int i = 0; i < 40; ++i) {
        uint64_t m = random() % static_cast<uint64_t>(std::pow(10.0, digits));
        withNeighbours(static_cast<double>(m) / std::pow(10.0, scale));
      }
    }
  }
  for (int i = 0; i < 100000; ++i) {
    // Any significand with an exponent from 2^-21 to 2^65.
    uint64_t bits = (random() & ((uint64_t{1} << 52) - 1)) | (1002 + random() % 86) << 52;
    values.push_back(std::bit_cast<double>(bits));
  }
  expectLikeTheOracle(values);
}

// Every binary exponent: its power of two (the one place where the lower
// neighbour is closer) with both neighbours, the largest significand, and
// a few random ones; each scales by its own power of ten.
TEST(FormatNumber, EveryExponentAgreesWithTheStandardLibrary) {
  std::mt19937_64 random(2046);
  std::vector<double> values;
  for (uint64_t biased = 0; biased <= 2046; ++biased) {
    const uint64_t base = biased << 52;
    addWithNeighbours(values, std::bit_cast<double>(base | (biased == 0 ? 1 : 0)));
    values.push_back(std::bit_cast<double>(base | ((uint64_t{1} << 52) - 1)));
    for (int i = 0; i < 200; ++i) {
      values.push_back(std::bit_cast<double>(base | (random() & ((uint64_t{1} << 52) - 1))));
    }
  }
  // The smallest subnormals have one to five digits.
  for (uint64_t significand = 1; significand <= 20000; ++significand) {
    values.push_back(std::bit_cast<double>(significand));
  }
  expectLikeTheOracle(values);
}

// From 2^53 up to 2^64 every double is an integer: at each binary exponent,
// around the multiples of 10 to 10^4 whose neighbours put them at an end
// of the rounding interval, next to every power of ten, and at random; with
// one to four digits above the last sixteen.
TEST(FormatNumber, LargeIntegersAgreeWithTheStandardLibrary) {
  std::mt19937_64 random(5364);
  std::vector<double> values;
  for (int e = 53; e <= 63; ++e) {
    const double low = std::ldexp(1.0, e);
    std::uniform_real_distribution<double> inside(low, 2 * low);
    for (int i = 0; i < 2000; ++i) {
      const double x = std::floor(inside(random));
      values.push_back(x);
      // The multiples of 10^j next to x, and the doubles around them.
      for (double ten = 10; ten <= 10000; ten *= 10) {
        double multiple = std::floor(x / ten) * ten;
        for (int step = 0; step < 3; ++step) {
          multiple = std::nextafter(multiple, 0.0);
        }
        for (int step = 0; step < 6 && multiple < 2 * low; ++step) {
          if (multiple >= low) values.push_back(multiple);
          multiple = std::nextafter(multiple, HUGE_VAL);
        }
      }
    }
    addWithNeighbours(values, 2 * low - 1024);
  }
  for (double ten = 1e16; ten <= 1e19; ten *= 10) addWithNeighbours(values, ten);
  addWithNeighbours(values, 18446744073709549568.0);  // the last double below 2^64
  expectLikeTheOracle(values);
}

TEST(FormatNumber, HardCasesAreWrittenByHand) {
  const std::pair<double, const char*> rows[] = {
      // The smallest and largest doubles, subnormal and normal.
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {2 * std::numeric_limits<double>::denorm_min(), "1e-323"},
      {3 * std::numeric_limits<double>::denorm_min(), "1.5e-323"},
      {10 * std::numeric_limits<double>::denorm_min(), "5e-323"},
      {std::bit_cast<double>(uint64_t{0x000FFFFFFFFFFFFF}), "2.225073858507201e-308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      // Powers of two and ten.
      {0x1p-1022, "2.2250738585072014e-308"},
      {0x1p-20, "9.5367431640625e-7"},
      {0x1p-19, "0.0000019073486328125"},
      {0x1p53, "9007199254740992"},
      {0x1p63, "9223372036854776000"},
      {0x1p64, "18446744073709552000"},
      {0x1p69, "590295810358705700000"},
      {0x1p70, "1.1805916207174113e+21"},
      {0x1p1023, "8.98846567431158e+307"},
      {1e23, "1e+23"},
      {1e22, "1e+22"},
      {1e-5, "0.00001"},
      {1e-300, "1e-300"},
      // The ends of the plain form.
      {std::nextafter(1e-6, 0.0), "9.999999999999997e-7"},
      {std::nextafter(1e-6, 1.0), "0.0000010000000000000002"},
      {std::nextafter(1e21, 0.0), "999999999999999900000"},
      {std::nextafter(1e21, 1e22), "1.0000000000000001e+21"},
      // 2^53 and its neighbours; 2^53 + 1 reads as 2^53.
      {9007199254740991.0, "9007199254740991"},
      {9007199254740993.0, "9007199254740992"},
      {9007199254740994.0, "9007199254740994"},
      // Two decimals of the shortest length equally near: the even one.
      {1125899906842624.25, "1125899906842624.2"},
      {1125899906842624.75, "1125899906842624.8"},
      {562949953421312.25, "562949953421312.2"},
      {562949953421312.75, "562949953421312.8"},
      {140737488355328.125, "140737488355328.12"},
      {140737488355328.375, "140737488355328.38"},
      // Several decimals of the shortest length read back: the nearest.
      {0.3, "0.3"},
      {2.0 / 3.0, "0.6666666666666666"},
      {1.0 / 3.0, "0.3333333333333333"},
      {5e-310, "5e-310"},
      {1.2345678901234567e-310, "1.23456789012346e-310"},
      // Scaled by their power of ten, v or an end of its interval comes
      // within 2^-62 of an integer: the most the 128-bit scaling must tell.
      {6.794064501329792e-246, "6.794064501329792e-246"},
      {1.3076622631878654e65, "1.3076622631878654e+65"},
      {6.802601037806062e215, "6.802601037806062e+215"},
      {3.507665085003296e-55, "3.507665085003296e-55"},
      {1.8598875552301995e176, "1.8598875552301995e+176"},
      {8.998108921726461e300, "8.998108921726461e+300"},
  };
  for (const auto& [x, text] : rows) {
    EXPECT_EQ(format(x), text) << std::hexfloat << x;
    EXPECT_EQ(formatExactly(x), text) << std::hexfloat << x;
    EXPECT_EQ(expectedNumberText(x), text) << std::hexfloat << x;
  }
}

TEST(FormatNumber, RandomBitPatternsAgreeWithTheStandardLibrary) {
  std::mt19937_64 random(424242);
  std::vector<double> values;
  for (int i = 0; i < 400000; ++i) {
    const double x = std::bit_cast<double>(random() & ~(uint64_t{1} << 63));
    if (std::isfinite(x)) values.push_back(x);
  }
  expectLikeTheOracle(values);
}

TEST(FormatNumber, NegativeNumbersAreTheirMagnitudeWithAMinusSign) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 2000; ++round) {
    double x = std::bit_cast<double>(random() & ~(uint64_t{1} << 63));
    if (!std::isfinite(x)) continue;
    std::string negative = format(-x);
    ASSERT_EQ(negative[0], '-');
    EXPECT_EQ(negative.substr(1), format(x));
  }
}

TEST(FormatNumber, NonFiniteValuesBecomeNull) {
  for (double x : {HUGE_VAL, -HUGE_VAL, std::nan("")}) EXPECT_EQ(format(x), "null");
}

}  // namespace
}  // namespace strandel::json
