#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ios>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "json/build/document.h"
#include "json/number/number_token.h"
#include "json/number/parse_number.h"
#include "json/build/value_builder.h"
#include "json/build/value_parser.h"
#include "support/value_view.h"

namespace strandel::json {
namespace {

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct NumberCase {
  std::string text;
  double expected;
};

// The literal that is the whole of `text`, read with nothing loadable past
// it, and again with what looks like more of a number loadable past it,
// which is not part of it (the reader takes longer strides when it can
// load further); and from its token in longer text, as the value parser
// reads it, where the token's scan sees the text go on: all agree.
NumberRead read(std::string_view text) {
  const char* end = text.data() + text.size();
  const NumberRead alone = readNumber(text.data(), end, end);
  EXPECT_EQ(alone.end, end) << text;
  std::string padded(text);
  padded += "25.5e1";
  padded.append(40, ' ');
  const char* paddedEnd = padded.data() + text.size();
  const NumberRead inside = readNumber(padded.data(), paddedEnd, padded.data() + padded.size());
  EXPECT_EQ(inside.end, paddedEnd) << text;
  EXPECT_EQ(bitsOf(inside.value), bitsOf(alone.value)) << text;
  std::string longer(text);
  longer += ",25.5e1]";
  longer.append(40, ' ');
  const char* longerEnd = longer.data() + longer.size();
  const NumberToken token = scanNumberToken(longer.data(), longerEnd, longerEnd);
  EXPECT_TRUE(token.wellFormed) << text;
  const NumberRead inText = readNumber(longer.data(), token, longerEnd);
  EXPECT_EQ(inText.end, longer.data() + text.size()) << text;
  EXPECT_EQ(bitsOf(inText.value), bitsOf(alone.value)) << text;
  return alone;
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
    EXPECT_TRUE(number.inRange()) << c.text;
    EXPECT_EQ(bitsOf(number.value), bitsOf(c.expected)) << c.text << " gave " << number.value;
  }
}

// The hard cases of each quick way, with the nearest doubles written out:
// ties and near ties at the last bit, the edges of exactness of mantissa
// and power, and the ends of the range of doubles.
TEST(ParseNumber, HardCasesOfTheQuickWays) {
  const NumberCase cases[] = {
      // Short integers and exact powers of ten.
      {"1234", 0x1.3480000000000p+10},
      {"-755528", -0x1.70e9000000000p+19},
      {"9007199254740992", 0x1.0000000000000p+53},
      {"9007199254740993", 0x1.0000000000000p+53},  // 2^53 + 1: the tie goes to even
      {"9007199254740995", 0x1.0000000000002p+53},
      {"-9007199254740997", -0x1.0000000000002p+53},
      {"9007199254740991e-22", 0x1.e392010175ee5p-21},
      {"9007199254740992e22", 0x1.0f0cf064dd592p+126},
      {"9007199254740993e22", 0x1.0f0cf064dd593p+126},
      {"4503599627370497e-22", 0x1.e392010175ee7p-22},
      {"1e22", 0x1.0f0cf064dd592p+73},
      {"1e23", 0x1.52d02c7e14af6p+76},  // exactly halfway between two doubles
      {"-1e-22", -0x1.e392010175ee6p-74},
      {"0.5736", 0x1.25aee631f8a09p-1},
      {"-755528.82923120854", -0x1.70e91a890fe33p+19},
      // 19 digits: above 2^53 the mantissa itself is rounded.
      {"9999999999999999999", 0x1.158e460913d00p+63},
      {"1000000000000000000e-19", 0x1.999999999999ap-4},
      {"9223372036854775807", 0x1.0000000000000p+63},
      {"9223372036854776832", 0x1.0000000000000p+63},  // 2^63 + 2^10, a tie
      {"9223372036854778880", 0x1.0000000000002p+63},  // 2^63 + 3 * 2^10, a tie
      {"9223372036854776833", 0x1.0000000000001p+63},
      {"1.000000000000000111", 0x1.0000000000000p+0},  // just below 1 + 2^-53
      {"1.000000000000000112", 0x1.0000000000001p+0},  // just above
      {"9007199254740993000e-3", 0x1.0000000000000p+53},
      {"1234567890123456789e-5", 0x1.674e79c5fe523p+43},
      // 20 digits: exact in 64 bits below 2^64, and above it not.
      {"18446744073709551615", 0x1.0000000000000p+64},
      {"18446744073709550592", 0x1.0000000000000p+64},  // 2^64 - 2^10, a tie
      {"18446744073709550591", 0x1.fffffffffffffp+63},
      {"18446744073709549568", 0x1.fffffffffffffp+63},
      {"-18446744073709550593", -0x1.0000000000000p+64},
      {"10000000000000000000", 0x1.158e460913d00p+63},
      {"18446744073709551616", 0x1.0000000000000p+64},
      {"18446744073709551616.5", 0x1.0000000000000p+64},  // the integer part wraps to 0 in 64 bits
      {"19999999999999999999", 0x1.158e460913d00p+64},
      {"1844674407370955161.5", 0x1.999999999999ap+60},
      {"1844674407370955059.2e1", 0x1.0000000000000p+64},  // the tie again
      {"12345678901234567890e-20", 0x1.f9add3746f65fp-4},
      // Fractions, ties among them.
      {"9007199254740993.0", 0x1.0000000000000p+53},
      {"4503599627370496.5", 0x1.0000000000000p+52},
      {"4503599627370497.5", 0x1.0000000000002p+52},
      {"-4503599627370497.50", -0x1.0000000000002p+52},
      // 16 or 17 significant digits, which the token reads to tell: near a
      // midpoint, with more than 20 digits in all (zeros in front), and
      // with an exponent.
      {"1.0000000000000001", 0x1.0000000000000p+0},
      {"2.0000000000000003", 0x1.0000000000001p+1},
      {"0.0000012345678901234567", 0x1.4b66dc01ec6fbp-20},
      {"-0.0000098765432109876543", -0x1.4b66dc3496cdap-17},
      {"1.0000000000000001e-7", 0x1.ad7f29abcaf49p-24},
      {"-2.0000000000000003e+300", -0x1.7e43c8800759dp+997},
      {"4.9406564584124654e-300", 0x1.a784379d99db4p-995},
      {"1.7976931348623157e+308", 0x1.fffffffffffffp+1023},
      {"0.000000000000000000000000000001", 0x1.4484bfeebc2a0p-100},
      {"0.1", 0x1.999999999999ap-4},
      {"0.30000000000000004", 0x1.3333333333334p-2},
      // Powers of ten around 10^22 (the largest exact double power), 10^27
      // (the largest below 2^64 times a power of two) and 10^55.
      {"1234567890123456789e22", 0x1.223eda24cc44cp+133},
      {"1234567890123456789e23", 0x1.6ace90adff55fp+136},
      {"1234567890123456789e-22", 0x1.02e85be180b74p-13},
      {"1234567890123456789e-23", 0x1.9e409302678bap-17},
      {"1234567890123456789e27", 0x1.bae1279c66306p+149},
      {"1234567890123456789e28", 0x1.14ccb8c1bfde4p+153},
      {"1234567890123456789e-27", 0x1.535afdf5ae86ep-30},
      {"1234567890123456789e-28", 0x1.0f7bfe5e2538bp-33},
      {"9999999999999999999e55", 0x1.c4c8b1349b9b5p+245},
      {"9999999999999999999e56", 0x1.1afd6ec0e1411p+249},
      {"9999999999999999999e-55", 0x1.54484932d2e72p-120},
      // Products of the mantissa and a power of five: exact values reached
      // from just below, bits below the kept ones that begin with nine
      // zeros, and a tie that the product cannot tell from a near tie.
      {"1.1920928955078125e-7", 0x1.0000000000000p-23},  // 5^23 * 10^-23 = 2^-23
      {"7.450580596923828125e-9", 0x1.0000000000000p-27},
      {"4265635285717356e-24", 0x1.2521d97bb69bap-28},
      {"32223004409614494.0", 0x1.c9ea9b6db9428p+54},  // halfway
      // Subnormals and values that round to zero.
      {"4.9406564584124654e-324", 0x0.0000000000001p-1022},
      {"2.4703282292062328e-324", 0x0.0000000000001p-1022},
      {"2.470328229206232721e-324", 0x0.0000000000001p-1022},  // just above half the least
      {"2.470328229206232720e-324", 0.0},                      // just below
      {"-2470328229206232721e-342", -0x0.0000000000001p-1022},
      {"9999999999999999999e-343", 0.0},
      {"9999999999999999999e-342", 0x0.0000000000002p-1022},
      {"1e-342", 0.0},
      {"1e-343", 0.0},
      {"2.2250738585072009e-308", 0x0.fffffffffffffp-1022},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      {"2.2250738585072012e-308", 0x1.0000000000000p-1022},  // rounds up to the least normal
      {"2.2250738585072014e-308", 0x1.0000000000000p-1022},
      {"1e-323", 0x0.0000000000002p-1022},
      {"7.4109846876186982e-323", 0x0.000000000000fp-1022},
      // The largest doubles.
      {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
      {"1.797693134862315807e308", 0x1.fffffffffffffp+1023},  // just below the overflow
      {"17976931348623158e292", 0x1.fffffffffffffp+1023},
      {"1e308", 0x1.1ccf385ebc8a0p+1023},
      {"8.98846567431158e307", 0x1.0000000000000p+1023},
  };
  for (const NumberCase& c : cases) {
    NumberRead number = read(c.text);
    EXPECT_TRUE(number.inRange()) << c.text;
    EXPECT_EQ(bitsOf(number.value), bitsOf(c.expected))
        << c.text << " gave " << std::hexfloat << number.value;
  }
  const NumberCase tooLarge[] = {
      {"1.797693134862315808e308", kInfinity},
      {"1e309", kInfinity},
      {"-17976931348623159e292", -kInfinity},
      {"1000000000000000000e291", kInfinity},
  };
  for (const NumberCase& c : tooLarge) {
    NumberRead number = read(c.text);
    EXPECT_FALSE(number.inRange()) << c.text;
    EXPECT_EQ(number.value, c.expected) << c.text;
  }
}

// Each power of ten from the least that can matter to the greatest, with
// mantissas of 1 to 20 digits: every entry of the reader's table of powers.
TEST(ParseNumber, EveryPowerOfTenAgreesWithAnExactConversion) {
  const std::string mantissas[] = {"1", "5", "9999999999999999999", "18446744073709551615",
                                   "12345678901234567", "4.9406564584124654", "-7.2057594037927933"};
  for (int q = -350; q <= 320; ++q) {
    for (const std::string& mantissa : mantissas) {
      const std::string text = mantissa + "e" + std::to_string(q);
      const double exact = libraryValue(text);
      const NumberRead number = read(text);
      if (std::isinf(exact)) {
        ASSERT_FALSE(number.inRange()) << text;
      } else {
        ASSERT_TRUE(number.inRange()) << text;
      }
      ASSERT_EQ(bitsOf(number.value), bitsOf(exact)) << text;
    }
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
    EXPECT_FALSE(read(text).inRange()) << text.substr(0, 40);
    JsonDocument doc;
    EXPECT_EQ(buildValue(text, doc).text(), rangeErrorText(text));
    EXPECT_EQ(buildValue("[0,[" + text + "]]", doc).text(), rangeErrorText(text));
  }
  // One below the halfway point still rounds to the largest double.
  std::string below = halfway;
  below.back() = '1';
  NumberRead number = read(below);
  ASSERT_TRUE(number.inRange());
  EXPECT_EQ(number.value, std::numeric_limits<double>::max());
}

// However long the mantissa, a long exponent acts on it as written: 0.(k
// zeros)1e(k+1) is 1 whatever k. (Exponent digits stop counting only where
// no double could be reached any more.)
TEST(ParseNumber, LongExponentsActOnLongMantissasAsWritten) {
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
      {tiny(9999, "10000"), 1.0},
      {tiny(100000, "100001"), 1.0},
      {tiny(100000, "100000"), 0.1},
      {tiny(299999, "300000"), 1.0},
      {huge(100000, "-100001"), 0.1},
      {huge(10000, "-100009"), 0.0},   // 1e-90009
      {huge(10000, "-10000"), 1.0},
      {huge(2, "-0000000000000000000000000000000000002"), 1.0},  // leading zeros count nothing
      {"1e0000000000000000001", 10.0},
      {"1e-99999999999999999999", 0.0},
      {"0e99999999999999999999", 0.0},
      {"-0e99999999999999999999", -0.0},
  };
  for (const NumberCase& c : cases) {
    NumberRead number = read(c.text);
    EXPECT_TRUE(number.inRange()) << c.text.substr(c.text.size() - 20);
    EXPECT_EQ(bitsOf(number.value), bitsOf(c.expected)) << c.text.substr(c.text.size() - 20);
  }
  // Too large for a double, however the exponent's digits are counted.
  const std::string tooLarge[] = {
      tiny(9999, "100005"),   // 1e90005
      tiny(10005, "100005"),  // 1e89999
      tiny(99998, "999999"),  // 1e900000
      huge(100000, "-99000"), // 1e1000
      "1e99999999999999999999",
  };
  for (const std::string& text : tooLarge) {
    EXPECT_FALSE(read(text).inRange()) << text.substr(text.size() - 20);
  }
  JsonDocument doc;
  EXPECT_EQ(buildValue(tooLarge[0], doc).text(), rangeErrorText(tooLarge[0]));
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
      ASSERT_TRUE(back.inRange()) << text;
      ASSERT_EQ(bitsOf(back.value), bitsOf(d)) << text;
    }
  }
}

// The number of a one-number value as the builder reads it.
double built(const std::string& text) {
  JsonDocument doc;
  EXPECT_TRUE(buildValue(text, doc).ok()) << text;
  ValueView root = doc.root();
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
    ASSERT_TRUE(number.inRange()) << text;
    ASSERT_EQ(bitsOf(number.value), bitsOf(exact)) << text;
    ASSERT_EQ(bitsOf(built(text)), bitsOf(exact)) << text;
    ASSERT_EQ(bitsOf(built("[" + text + "]")), bitsOf(exact)) << text;
  }
  // Out of range the quick way or not: the same error.
  for (const std::string text : {"1e99999999999", "-1e400", "1e309", "123456789e301"}) {
    ASSERT_TRUE(std::isinf(libraryValue(text))) << text;
    EXPECT_FALSE(read(text).inRange()) << text;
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
    EXPECT_EQ(bitsOf(ValueView(doc.root()).number()), bitsOf(exact)) << text;
  }
}

}  // namespace
}  // namespace strandel::json
