#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "json/parse_number.h"
#include "json/value.h"
#include "json/value_builder.h"

namespace strandel::json {
namespace {

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

struct NumberCase {
  std::string text;
  double expected;
};

// The literal that is the whole of `text`, read with nothing loadable past it.
NumberRead read(std::string_view text) {
  const char* end = text.data() + text.size();
  NumberRead number = readNumber(text.data(), end, end);
  EXPECT_EQ(number.end, end) << text;
  return number;
}

// The C library's correctly rounded conversion, an independent exact one.
double libraryValue(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string rangeErrorText(const std::string& text) {
  return "number " + text + " cannot be decoded into a double-precision number";
}

TEST(ParseNumber, GivesTheNearestDoubleWithItsSign) {
  const double maxFinite = std::numeric_limits<double>::max();
  const double minSubnormal = std::numeric_limits<double>::denorm_min();
  const NumberCase cases[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"0.0", 0.0},
      {"-0.0", -0.0},
      {"0e5", 0.0},
      {"-0e5", -0.0},
      {"-0E-5", -0.0},
      {"1", 1.0},
      {"-12.5", -12.5},
      {"1e+2", 100.0},
      {"1E2", 100.0},
      {"25e-1", 2.5},
      {"0.1", 0.1},
      {"1.7976931348623158e308", maxFinite},
      {"-1.7976931348623157e308", -maxFinite},
      {"5e-324", minSubnormal},
      {"-5e-324", -minSubnormal},
      {"2.5e-324", minSubnormal},  // above the midpoint to zero
      {"2e-324", 0.0},
      {"-2e-324", -0.0},
      {"2.4703282292062327e-324", 0.0},  // just below the midpoint
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"1e-100000", 0.0},
      {"-1e-100000", -0.0},
      {"0.000001e-399", 0.0},
      {"2.2250738585072014e-308", 2.2250738585072014e-308},  // smallest normal
      {"9007199254740993", 9007199254740992.0},  // a tie goes to the even significand
      {"9007199254740995", 9007199254740996.0},
      {"9007199254740993.0000000000000000000000000000000000001", 9007199254740994.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"0.30000000000000004", 0.30000000000000004},
  };
  for (const NumberCase& c : cases) {
    NumberRead number = read(c.text);
    EXPECT_TRUE(number.inRange) << c.text;
    EXPECT_EQ(bitsOf(number.value), bitsOf(c.expected)) << c.text << " gave " << number.value;
  }
}

TEST(ParseNumber, TooLargeForADoubleIsARangeErrorNamingTheText) {
  // Exactly halfway between the largest double and 2^1024 already overflows.
  const std::string halfway =
      "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901"
      "79775872070963302864166928879109465555478519404026306574886715058206819089020007083836762"
      "73854845817711531764475730270069855571366959622842914819860834936475292719074168444365510"
      "704342711559699508093042880177904174497792";
  const std::string texts[] = {
      "1.7976931348623159e308", "1e309", "-1e400", "-1E+400", "1e100000", "2e999",
      "1e0000000000000000000000000000309", halfway, "-" + halfway, std::string(400, '9'),
  };
  for (const std::string& text : texts) {
    EXPECT_FALSE(read(text).inRange) << text.substr(0, 40);
    JsonDocument doc;
    EXPECT_EQ(buildValue(text, doc).text(), rangeErrorText(text));
    EXPECT_EQ(buildValue("[0,[" + text + "]]", doc).text(), rangeErrorText(text));
  }
  // One below the halfway point still rounds to the largest double.
  std::string below = halfway;
  below.back() = '1';
  NumberRead number = read(below);
  ASSERT_TRUE(number.inRange);
  EXPECT_EQ(number.value, std::numeric_limits<double>::max());
}

TEST(ParseNumber, ExponentDigitsStopCountingFromTenThousand) {
  // 0.(k zeros)1 is 10^-(k+1); the exponent that acts on it is what is
  // read before the value reached 10000.
  auto tiny = [](size_t zeros, const std::string& exponent) {
    std::string text = "0.";
    text.append(zeros, '0');
    return text + "1e" + exponent;
  };
  auto huge = [](size_t zeros, const std::string& exponent) {
    std::string text = "1";
    text.append(zeros, '0');
    return text + "e" + exponent;
  };
  const NumberCase cases[] = {
      {tiny(9999, "100005"), 1.0},     // 10000, the 5 is ignored
      {tiny(9999, "10000"), 1.0},      // nothing ignored
      {tiny(99998, "999999"), 1.0},    // 99999, the last 9 is ignored
      {tiny(10005, "100005"), 1e-6},
      {tiny(100000, "100001"), 0.0},   // 1e-100001 times 1e10000 is still zero
      {huge(10000, "-100009"), 1.0},   // -10000
      {huge(2, "-0000000000000000000000000000000000002"), 1.0},  // leading zeros count nothing
      {"1e0000000000000000001", 10.0},
      {"0e99999999999999999999", 0.0},
      {"-0e99999999999999999999", -0.0},
  };
  for (const NumberCase& c : cases) {
    NumberRead number = read(c.text);
    EXPECT_TRUE(number.inRange) << c.text.substr(c.text.size() - 20);
    EXPECT_EQ(bitsOf(number.value), bitsOf(c.expected)) << c.text.substr(c.text.size() - 20);
  }
  // 1 followed by 100000 zeros is 1e100000; an exponent of -100001 read as
  // -10000 leaves 1e90000, too large.
  std::string tooLarge = huge(100000, "-100001");
  EXPECT_FALSE(read(tooLarge).inRange);
  JsonDocument doc;
  EXPECT_EQ(buildValue(tooLarge, doc).text(), rangeErrorText(tooLarge));
}

// Whatever a double prints as, shortest or with 17 digits, reads back to
// the same bits.
TEST(ParseNumber, FormattedDoublesReadBackExactly) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> ordinary(-1e6, 1e6);
  for (int i = 0; i < 200000; ++i) {
    double d = i % 4 == 0 ? ordinary(rng) : std::bit_cast<double>(rng());
    if (!std::isfinite(d)) continue;
    char shortest[64];
    auto result = std::to_chars(shortest, shortest + sizeof shortest, d);
    char seventeen[64];
    int length = std::snprintf(seventeen, sizeof seventeen, "%.17g", d);
    for (std::string_view text : {std::string_view(shortest, static_cast<size_t>(result.ptr - shortest)),
                                  std::string_view(seventeen, static_cast<size_t>(length))}) {
      NumberRead back = read(text);
      ASSERT_TRUE(back.inRange) << text;
      ASSERT_EQ(bitsOf(back.value), bitsOf(d)) << text;
    }
  }
}

// The number of a one-number value as the builder reads it.
double built(const std::string& text) {
  JsonDocument doc;
  EXPECT_TRUE(buildValue(text, doc).ok()) << text;
  JsonValue root = doc.root();
  return root.kind() == JsonKind::Array ? root.firstElement().number() : root.number();
}

TEST(ParseNumber, TheQuickWaysAgreeWithAnExactConversion) {
  std::vector<std::string> texts = {
      "9007199254740991",
      "9007199254740992",
      "9007199254740993",
      "9007199254740995",
      "18014398509481986",
      "18014398509481990",
      "9999999999999999999",
      "10000000000000000000",
      "18446744073709551615",
      "18446744073709551616",
      "1e22",
      "1e23",
      "9007199254740993e22",
      "9007199254740993e-22",
      "1234567890123456789e27",
      "1234567890123456789e-27",
      "1234567890123456789e28",
      "0.000000000000000000001",
      "123456789012345678.9e-3",
      // Exponents too long for the quick way, which must not count them.
      "0e99999999999",
      "1e-99999999999",
      "1.5E-000000000000000000001",
      "1e0000",
      "2e00022",
  };
  // Midpoints between neighbouring doubles that are integers: the one case
  // that rounding twice through a wider type could get wrong.
  for (int k = 54; k < 64; ++k) {
    for (uint64_t odd : {1u, 3u, 5u, 1023u}) {
      texts.push_back(std::to_string((uint64_t{1} << k) + odd * (uint64_t{1} << (k - 53))));
    }
  }
  // Integers of 20 digits up to 2^64 - 1: midpoints, their neighbours, and
  // the same with a sign.
  for (uint64_t odd : {1u, 3u, 5u, 4000001u}) {
    const uint64_t midpoint = 0 - odd * 1024;  // 2^64 - odd * 2^10
    for (uint64_t value : {midpoint - 1, midpoint, midpoint + 1}) {
      texts.push_back(std::to_string(value));
      texts.push_back("-" + std::to_string(value));
    }
  }
  std::mt19937_64 random(5);
  for (int i = 0; i < 200000; ++i) {
    std::string digits;
    int count = 1 + static_cast<int>(random() % 24);
    for (int d = 0; d < count; ++d) digits.push_back(static_cast<char>('0' + random() % 10));
    if (digits.size() > 1 && digits[0] == '0') digits[0] = '1';
    std::string text = random() % 2 ? "-" + digits : digits;
    if (random() % 2 && digits.size() > 1) {
      text.insert(text.size() - 1 - random() % (digits.size() - 1), ".");
    }
    if (random() % 2) {
      text += random() % 2 ? "e" : "E-";
      text += std::to_string(random() % 32);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const double exact = libraryValue(text);
    NumberRead number = read(text);
    ASSERT_TRUE(number.inRange) << text;
    ASSERT_EQ(bitsOf(number.value), bitsOf(exact)) << text;
    ASSERT_EQ(bitsOf(built(text)), bitsOf(exact)) << text;
    ASSERT_EQ(bitsOf(built("[" + text + "]")), bitsOf(exact)) << text;
  }
  // Out of range the quick way or not: the same error.
  for (const std::string text : {"1e99999999999", "-1e400", "1e309", "123456789e301"}) {
    ASSERT_TRUE(std::isinf(libraryValue(text))) << text;
    EXPECT_FALSE(read(text).inRange) << text;
    JsonDocument doc;
    EXPECT_EQ(buildValue(text, doc).text(), rangeErrorText(text));
  }
}

// Digits after the end of the text, which a block of eight may load, are
// not part of the number ("01" is the number 0 followed by 1).
TEST(ParseNumber, ReadingStopsAtTheEndOfTheText) {
  const std::string memory = "0123456789012345678901234567890.5e1";
  for (size_t size = 1; size <= 20; ++size) {
    const char* start = memory.data() + (size > 1 ? 1 : 0);
    const std::string text(start, size);
    const double exact = libraryValue(text);
    NumberRead number = readNumber(start, start + size, memory.data() + memory.size());
    EXPECT_EQ(number.end, start + size) << text;
    EXPECT_EQ(bitsOf(number.value), bitsOf(exact)) << text;
    JsonDocument doc;
    ASSERT_TRUE(buildValue(std::string_view(start, size), doc, memory.size() - size - 1).ok());
    EXPECT_EQ(bitsOf(doc.root().number()), bitsOf(exact)) << text;
  }
}

}  // namespace
}  // namespace strandel::json
