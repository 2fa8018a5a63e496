#include "json/number/number_token.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "json/number/parse_number.h"
#include "support/number_token_oracle.h"

namespace strandel::json {

// Where gtest's printer finds it, next to TokenAt.
std::ostream& operator<<(std::ostream& os, const TokenAt& t) {
  return os << "{end " << t.end << ", wellFormed " << t.wellFormed << ", asWritten "
            << t.asWritten << ", dropped " << t.dropped << ", raised " << t.raised << "}";
}

namespace {

// One page of memory between two that cannot be touched: a load before the
// page or after it faults.
class GuardedPage {
 public:
  GuardedPage() : size_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    void* base = mmap(nullptr, 3 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<char*>(base);
    if (mprotect(base_, size_, PROT_NONE) != 0 || mprotect(base_ + 2 * size_, size_, PROT_NONE) != 0) {
      std::abort();
    }
  }
  ~GuardedPage() { munmap(base_, 3 * size_); }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  char* begin() const { return base_ + size_; }
  char* end() const { return base_ + 2 * size_; }

 private:
  size_t size_;
  char* base_ = nullptr;
};

constexpr size_t kWhole = std::string::npos;

struct Case {
  std::string text;
  size_t cut;  // where the text ends for the scan (kWhole: its size); the rest can be loaded
  TokenAt expected;
};

// The token of `c` wherever it lies: at the start of the page, with the
// rest of the page loadable; at the end of the page, followed by 0 to 40
// loadable bytes that look like more of a number; and in longer text,
// after which a byte that cannot continue any literal follows (the token
// is the same when the text ends there).
// The quick way alone (takeNumberTokenQuickly) gives the literal at p the
// token scanNumberToken gives it, the digit counts the reader takes from
// it included, or hands it on with a null end. Returns whether it took it.
// The double it hands over with a token, where it read the literal to
// tell, is the one the reader reads.
bool expectQuickAgrees(const char* p, const char* end, const char* readable) {
  uint64_t read = 0;
  const NumberToken quick =
      takeNumberTokenQuickly(p, end, [&read](NumberToken token, uint64_t bits = 0) {
        read = bits;
        return token;
      });
  if (quick.end == nullptr) return false;
  const NumberToken token = scanNumberToken(p, end, readable);
  EXPECT_EQ(tokenAt(p, quick), tokenAt(p, token)) << "by the quick way alone";
  if (token.wellFormed) {
    EXPECT_EQ(quick.integerDigits, token.integerDigits);
    EXPECT_EQ(quick.fractionDigits, token.fractionDigits);
    EXPECT_EQ(quick.exponentDigits, token.exponentDigits);
  }
  if (read != 0) {
    EXPECT_TRUE(token.wellFormed);
    const double value = readNumber(p, token, readable).value;
    EXPECT_EQ(read, std::bit_cast<uint64_t>(std::fabs(value))) << "the double handed over";
  }
  return true;
}

void expectEverywhere(const GuardedPage& page, const Case& c) {
  const size_t cut = c.cut == kWhole ? c.text.size() : c.cut;
  char* p = page.begin();
  std::memset(p, '7', static_cast<size_t>(page.end() - p));
  std::memcpy(p, c.text.data(), c.text.size());
  EXPECT_EQ(tokenAt(p, scanNumberToken(p, p + cut, page.end())), c.expected) << "at the start";
  std::memset(p + cut, ',', 1);
  EXPECT_EQ(tokenAt(p, scanNumberToken(p, page.end(), page.end())), c.expected)
      << "at the start of longer text";
  expectQuickAgrees(p, page.end(), page.end());
  const std::string more = "5.5e+5E-5" + std::string(40, '8');
  for (size_t after = 0; after <= 40; ++after) {
    p = page.end() - after - cut;
    std::memcpy(p, c.text.data(), cut);
    std::memcpy(p + cut, more.data(), after);
    EXPECT_EQ(tokenAt(p, scanNumberToken(p, p + cut, page.end())), c.expected)
        << after << " bytes loadable after it";
    if (after > 0) {
      for (char stop : {' ', ',', ']', '}'}) {
        p[cut] = stop;
        EXPECT_EQ(tokenAt(p, scanNumberToken(p, page.end(), page.end())), c.expected)
            << after << " bytes of text after it, from '" << stop << "' on";
        expectQuickAgrees(p, page.end(), page.end());
      }
    }
  }
}

TEST(NumberToken, FindsTheEndAndTellsGrammarAndOutputText) {
  const std::string digits30(30, '3');
  const Case cases[] = {
      // What the grammar refuses: the end is where it breaks.
      {"-", kWhole, {1, false, false}},
      {"-a", kWhole, {1, false, false}},
      {"-.5", kWhole, {1, false, false}},
      {"1.", kWhole, {2, false, false}},
      {"1.e5", kWhole, {2, false, false}},
      {"1e", kWhole, {2, false, false}},
      {"1e+", kWhole, {3, false, false}},
      {"1E-]", kWhole, {3, false, false}},
      {"2ex", kWhole, {2, false, false}},
      {"-0.5e", kWhole, {5, false, false}},
      // The literal ends where no byte can continue it.
      {"01", kWhole, {1, true, true}},
      {"-00", kWhole, {2, true, true}},
      {"1-2", kWhole, {1, true, true}},
      {"1+2", kWhole, {1, true, true}},
      {"1.5.3", kWhole, {3, true, true}},
      {"1e5e5", kWhole, {3, true, false}},
      {"1e5.5", kWhole, {3, true, false}},
      {"12,", kWhole, {2, true, true}},
      {"-7}", kWhole, {2, true, true}},
      {"0.5x", kWhole, {3, true, true}},
      {"4 ", kWhole, {1, true, true}},
      // Already the output text, or not.
      {"0", kWhole, {1, true, true}},
      {"-0", kWhole, {2, true, true}},
      {"7", kWhole, {1, true, true}},
      {"100", kWhole, {3, true, true}},
      {"0.0", kWhole, {3, true, false}},
      {"-0.0", kWhole, {4, true, false}},
      {"1.0", kWhole, {3, true, false}},
      {"1.50", kWhole, {4, true, false}},
      {"12.5", kWhole, {4, true, true}},
      {"1e5", kWhole, {3, true, false}},
      {"1E+5", kWhole, {4, true, false}},
      {"0e0", kWhole, {3, true, false}},
      {"-0.5e-3", kWhole, {7, true, false}},
      {"123456789012345", kWhole, {15, true, true}},
      {"-123456789012345", kWhole, {16, true, true}},
      {"1234567890123456", kWhole, {16, true, false}},
      {"12345678901234.5", kWhole, {16, true, true}},
      {"123456789012345.6", kWhole, {17, true, true}},
      {"0.000001", kWhole, {8, true, true}},
      {"-0.000001", kWhole, {9, true, true}},
      {"0.0000001", kWhole, {9, true, false}},
      {"0.0000012", kWhole, {9, true, true}},
      {"0.00000012", kWhole, {10, true, false}},
      {"0.000012", kWhole, {8, true, true}},
      {"0.00000123456789012345", kWhole, {22, true, true}},
      {"0.000001234567890123456", kWhole, {23, true, false}},
      {"0.123456789012345", kWhole, {17, true, true}},
      {"0.1234567890123456", kWhole, {18, true, true}},
      {"-51.052708", kWhole, {10, true, true}},
      {"5870.21", kWhole, {7, true, true}},
      {"0.39875323869076396", kWhole, {19, true, true}},
      {"0.30000000000000004", kWhole, {19, true, true}},
      // 16 or 17 significant digits: as written only when they are the
      // double's shortest digits, the nearest of those; when those are the
      // literal's but its last (a fraction digit after another one), it
      // is dropped, the new last one perhaps raised by one.
      {"1.0000000000000002", kWhole, {18, true, true}},
      {"-0.7890102095417749", kWhole, {19, true, true}},
      {"0.0001234567890123456", kWhole, {21, true, true}},
      {"449900.87126599043", kWhole, {18, true, false, 1}},
      {"-613577.49224944832", kWhole, {19, true, false, 1}},
      {"0.99999999999999994", kWhole, {19, true, false, 1}},  // the double lies below ...999
      {"0.78901020954177491", kWhole, {19, true, false, 1}},
      {"0.78901020954177489", kWhole, {19, true, false, 1, true}},  // ...749
      {"449900.87126599049", kWhole, {18, true, false, 1, true}},   // ...905
      {"0.12345678901234564", kWhole, {19, true, true}},
      {"0.10000000000000001", kWhole, {19, true, false}},  // 0.1
      {"1234567890123456.7", kWhole, {18, true, false}},
      {"1.00000000000000020", kWhole, {19, true, false}},
      {"1.0000000000000002e0", kWhole, {20, true, false}},
      // With an exponent, as the writer writes one or not.
      {"1e+21", kWhole, {5, true, true}},
      {"1e-7", kWhole, {4, true, true}},
      {"-1.5e-7", kWhole, {7, true, true}},
      {"1.5e+21", kWhole, {7, true, true}},
      {"3.6542e+26", kWhole, {10, true, true}},
      {"1e+307", kWhole, {6, true, true}},
      {"1e-307", kWhole, {6, true, true}},
      {"9.99999999999999e+307", kWhole, {21, true, true}},
      {"1e21", kWhole, {4, true, false}},
      {"1E+21", kWhole, {5, true, false}},
      {"1e+20", kWhole, {5, true, false}},
      {"1e+2", kWhole, {4, true, false}},
      {"1.5e-6", kWhole, {6, true, false}},
      {"1.50e-7", kWhole, {7, true, false}},
      {"15e-8", kWhole, {5, true, false}},
      {"0e-7", kWhole, {4, true, false}},
      {"1e-07", kWhole, {5, true, false}},
      {"1e+021", kWhole, {6, true, false}},
      {"1e+308", kWhole, {6, true, false}},
      {"1e-308", kWhole, {6, true, false}},
      {"1e-1000", kWhole, {7, true, false}},
      {"1.2345678901234567e-7", kWhole, {21, true, false}},
      // Cut off: the text ends inside the literal.
      {"1e+21", 4, {4, true, false}},
      {"123456", 3, {3, true, true}},
      {"1234567890123456", 15, {15, true, true}},
      {"1.5", 2, {2, false, false}},
      {"-5", 1, {1, false, false}},
      {"1e5", 2, {2, false, false}},
      {"1e+5", 3, {3, false, false}},
      {"0.10", 3, {3, true, true}},
      {"1.25", 3, {3, true, true}},
      {"1.5e3", 3, {3, true, true}},
      // Runs of digits longer than a block.
      {digits30, kWhole, {30, true, false}},
      {"-" + digits30 + "3", kWhole, {32, true, false}},
      {digits30 + "3.", kWhole, {32, false, false}},
      {digits30 + "3.5", kWhole, {33, true, false}},
      {digits30 + "1234567890", kWhole, {40, true, false}},
      {"1." + digits30 + "01", kWhole, {34, true, false}},
      {"0." + digits30, kWhole, {32, true, false}},
      {"0." + std::string(30, '0') + "5", kWhole, {33, true, false}},
      {"1e" + digits30, kWhole, {32, true, false}},
      {"1.5e+" + digits30 + "0", kWhole, {36, true, false}},
      {"1.5e+" + digits30 + "0", 20, {20, true, false}},
      {"1." + digits30 + "e", kWhole, {33, false, false}},
      {"1." + std::string(28, '2') + "e+5", kWhole, {33, true, false}},
  };
  GuardedPage page;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + (c.cut == kWhole ? "" : " cut at " + std::to_string(c.cut)));
    expectEverywhere(page, c);
    // And the general path agrees on the literal alone.
    const OracleVerdict verdict =
        checkNumberToken(std::string_view(c.text).substr(0, c.cut == kWhole ? c.text.size() : c.cut));
    EXPECT_EQ(verdict.problem, "");
    EXPECT_EQ(verdict.token, c.expected);
  }
}

// A literal, mostly near the grammar: signs, leading zeros, points,
// fractions with zeros in front and at the end, exponents (some near the
// ends of the writer's exponent form), and now and then any bytes a number
// can hold, 1 to about 60 bytes.
std::string randomLiteral(std::mt19937_64& rng) {
  auto below = [&rng](uint64_t n) { return rng() % n; };
  auto digitsOf = [&](size_t count, char first) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += static_cast<char>('0' + below(10));
    if (!s.empty() && first) s[0] = first;
    return s;
  };
  static constexpr char kNumberBytes[] = "0123456789.eE+-";
  if (below(6) == 0) {
    // The exponent form of the writer, or close to it: one digit, maybe a
    // fraction, an exponent near the ends of the range where it is used.
    std::string s = below(3) == 0 ? "-" : "";
    s += digitsOf(1, static_cast<char>('1' + below(9)));
    if (below(3) != 0) s += "." + digitsOf(below(16), 0) + digitsOf(1, static_cast<char>('1' + below(9)));
    s += below(10) == 0 ? 'E' : 'e';
    const bool negative = below(2);
    if (below(10) != 0) s += negative ? '-' : '+';
    if (below(20) == 0) s += '0';
    static constexpr int kEdges[] = {7, 21, 307};
    const int exponent = kEdges[below(3)] + static_cast<int>(below(7)) - 3;
    return s + std::to_string(exponent);
  }
  if (below(6) == 0) {
    std::string s(1, below(4) == 0 ? '-' : static_cast<char>('0' + below(10)));
    for (size_t n = below(40); n > 0; --n) s += kNumberBytes[below(sizeof kNumberBytes - 1)];
    return s;
  }
  std::string s = below(3) == 0 ? "-" : "";
  if (below(4) == 0) {
    s += '0';
    if (below(10) == 0) s += digitsOf(1 + below(3), 0);  // digits after a lone zero
  } else {
    s += digitsOf(1 + below(below(4) == 0 ? 40 : 8), static_cast<char>('1' + below(9)));
  }
  if (below(5) < 3) {
    s += '.';
    if (below(20) != 0) {
      s += std::string(below(4) == 0 ? below(9) : 0, '0');
      s += digitsOf(below(below(4) == 0 ? 25 : 10), 0);
      if (below(3) == 0) s += digitsOf(1, static_cast<char>('1' + below(9)));
    }
  }
  if (below(5) == 0) {
    s += below(2) ? 'e' : 'E';
    if (below(2)) s += below(2) ? '+' : '-';
    s += digitsOf(below(10) == 0 ? below(40) : below(4), 0);
  }
  if (below(8) == 0) s += kNumberBytes[below(sizeof kNumberBytes - 1)];
  return s;
}

TEST(NumberToken, AgreesWithTheScannerReaderAndWriterOnGeneratedLiterals) {
  std::mt19937_64 rng(20240611);
  size_t asWritten = 0, withExponent = 0, wellFormed = 0, refused = 0, notWhole = 0;
  for (int i = 0; i < 6000; ++i) {
    const std::string literal = randomLiteral(rng);
    const OracleVerdict verdict = checkNumberToken(literal);
    ASSERT_EQ(verdict.problem, "") << literal;
    asWritten += verdict.token.asWritten;
    withExponent += verdict.token.asWritten && literal.find('e') != std::string::npos;
    wellFormed += verdict.token.wellFormed && !verdict.token.asWritten;
    refused += !verdict.token.wellFormed;
    notWhole += verdict.token.end < literal.size();
  }
  // Each answer comes up often enough to have been checked.
  EXPECT_GT(asWritten, 1500u);
  EXPECT_GT(withExponent, 200u);
  EXPECT_GT(wellFormed, 1500u);
  EXPECT_GT(refused, 300u);
  EXPECT_GT(notWhole, 300u);
}

// A double from 10^-3, so that its digits and the zeros in front of them
// fit 64 bits, up to 10^12, below which a double halfway between two
// decimals of its length is rare (such a tie is left to the reader), with
// the C library's correctly rounded digits of it, as few as read back,
// where they are 16 or 17 laid out plainly with a fraction (no zero at its
// end): the writer's text. With `withExponent`, a double below 10^-6 or
// from 10^21 up, its digits laid out with an exponent as the writer lays
// them out ("1.2345678901234567e-7").
struct LongDigits {
  double value;
  std::string text;
  int digits;
};
LongDigits drawLongDigits(std::mt19937_64& rng, bool withExponent = false) {
  std::uniform_real_distribution<double> fraction(1.0, 10.0);
  for (;;) {
    const int power = !withExponent  ? static_cast<int>(rng() % 15) - 3
                      : rng() % 2 != 0 ? 21 + static_cast<int>(rng() % 280)
                                       : -7 - static_cast<int>(rng() % 290);
    const double value = fraction(rng) * std::pow(10.0, power);
    char text[40];
    int digits = 14;  // the first tried is 15
    do {
      ++digits;
      std::snprintf(text, sizeof text, withExponent ? "%.*e" : "%.*g",
                    withExponent ? digits - 1 : digits, value);
    } while (std::strtod(text, nullptr) != value);
    std::string literal(text);
    const size_t mark = literal.find('e');
    if (withExponent) {
      // The writer's exponent: its sign, and no zeros in front.
      const int exponent = std::atoi(literal.c_str() + mark + 1);
      literal = literal.substr(0, mark) + (exponent < 0 ? "e-" : "e+") +
                std::to_string(std::abs(exponent));
    } else if (mark != std::string::npos) {
      continue;
    }
    const std::string significand = literal.substr(0, literal.find('e'));
    if (digits >= 16 && significand.find('.') != std::string::npos &&
        significand.back() != '0') {
      return {value, literal, digits};
    }
  }
}

// The writer's 16 or 17 digits of a double (drawLongDigits), laid out
// plainly or with an exponent, are taken as written but for the rare
// literal too near a boundary to tell. One more
// or less in the last digit is never taken so where it reads as the same
// double (the oracle holds the writer to each answer).
TEST(NumberToken, TakesTheWritersLongDigitsAsWritten) {
  std::mt19937_64 rng(20261217);
  size_t tried = 0, asWritten = 0, sameDouble = 0;
  while (tried < 6000) {
    const bool withExponent = tried % 2 != 0;
    const auto [value, literal, digits] = drawLongDigits(rng, withExponent);
    ++tried;
    const OracleVerdict verdict = checkNumberToken(literal);
    ASSERT_EQ(verdict.problem, "") << literal;
    asWritten += verdict.token.asWritten;
    const size_t last = withExponent ? literal.find('e') - 1 : literal.size() - 1;
    for (int step : {-1, 1}) {
      std::string near = literal;
      near[last] = static_cast<char>(near[last] + step);
      if (near[last] == '0' || near[last] > '9') continue;
      const OracleVerdict nearVerdict = checkNumberToken(near);
      ASSERT_EQ(nearVerdict.problem, "") << near;
      if (std::strtod(near.c_str(), nullptr) == value) {
        EXPECT_FALSE(nearVerdict.token.asWritten) << near;
        ++sameDouble;
      }
    }
  }
  EXPECT_GT(asWritten, tried * 99 / 100);
  EXPECT_GT(sameDouble, 600u);
}

// 16 significant digits that make less than 2^52 are taken as written
// without reading the double (kShortestUnread): at the ends of that range
// and at random, laid out plainly and with an exponent, each checked by
// the oracle against the writer's text of the double the reader gives.
TEST(NumberToken, TakesSixteenDigitsBelowTwoToThe52AsWritten) {
  std::mt19937_64 rng(20261218);
  std::vector<uint64_t> mantissas = {1000000000000001, 1000000000000009, 4503599627370493,
                                     4503599627370495, 3602879701896397, 2251799813685247};
  while (mantissas.size() < 3000) {
    const uint64_t m = 1000000000000001 + rng() % (number_token::kShortestUnread - 1000000000000001);
    if (m % 10 != 0) mantissas.push_back(m);
  }
  size_t tried = 0;
  for (const uint64_t m : mantissas) {
    const std::string digits = std::to_string(m);
    ASSERT_EQ(digits.size(), 16u);
    const int exponent = static_cast<int>(rng() % 600) - 300;
    std::vector<std::string> literals = {
        digits.substr(0, 1) + "." + digits.substr(1) + "e" + (exponent < 0 ? "-" : "+") +
            std::to_string(exponent < 0 ? -exponent : exponent),
        digits.substr(0, 7) + "." + digits.substr(7),
        "0.000" + digits,  // 20 digits in all: those still fit 64 bits
    };
    for (const std::string& literal : literals) {
      const OracleVerdict verdict = checkNumberToken(literal);
      ASSERT_EQ(verdict.problem, "") << literal;
      // The exponent form is as written only from 7 to 307 after "-" and
      // 21 to 307 after "+".
      const bool laidOut = literal.find('e') == std::string::npos ||
                           (exponent <= -7 && exponent >= -307) || (exponent >= 21 && exponent <= 307);
      EXPECT_EQ(verdict.token.asWritten, laidOut) << literal;
      ++tried;
    }
  }
  EXPECT_EQ(tried, 3 * mantissas.size());
}

// The writer's 16 digits of a double (drawLongDigits), or those with the
// last one lower by one, and one more digit after them: where that literal
// reads as the same double, the token drops its last digit, and raises the
// new last one where it was lowered, but for the rare literal too near a
// boundary to tell (the oracle holds the writer to each answer).
TEST(NumberToken, DropsALastDigitThatTheWritersTextHasNot) {
  std::mt19937_64 rng(20261218);
  size_t tried = 0, cut = 0, raised = 0;
  while (tried < 6000) {
    const auto [value, shortest, digits] = drawLongDigits(rng);
    if (digits != 16) continue;
    std::string lower = shortest;
    --lower.back();
    for (const bool lowered : {false, true}) {
      for (char extra = '1'; extra <= '9'; ++extra) {
        const std::string literal = (lowered ? lower : shortest) + extra;
        if (std::strtod(literal.c_str(), nullptr) != value) continue;
        ++tried;
        const OracleVerdict verdict = checkNumberToken(literal);
        ASSERT_EQ(verdict.problem, "") << literal;
        const bool taken = verdict.token.dropped == 1;
        EXPECT_FALSE(taken && verdict.token.raised != lowered) << literal;
        (lowered ? raised : cut) += taken;
      }
    }
  }
  EXPECT_GT(cut + raised, tried * 99 / 100);
  EXPECT_GT(raised, 1000u);
}

#if defined(STRANDEL_SSE2_PATHS)
// The quick way alone takes the usual literals followed by 32 bytes of
// text, and hands on those it cannot see whole and those near the end.
TEST(NumberToken, QuickWayAloneTakesUsualLiteralsAndHandsOnTheRest) {
  const GuardedPage page;
  struct Quick {
    std::string text;
    bool taken;
  };
  const std::string far(40, ' ');
  const Quick cases[] = {
      {"12345" + far, true},
      {"-0.1" + far, true},
      {"0.40672147267214726" + far, true},
      {"259361.50203836989" + far, true},
      {"0.13747803489815325" + far, true},  // 17 digits, the shortest 16: dropped
      {"9007199254740993.1" + far, true},   // 17 digits that read as 2^53 + 2: neither
      {"1.2345678901234567e-20" + far, true},
      {"1.7976931348623157e308" + far, true},
      {"4.01870907672782010e-02" + far, true},
      {"1e" + far, true},  // refused, by the quick way
      {std::string(40, '9') + far, false},
      {"1." + std::string(35, '1') + far, false},
      {"-12345" + std::string(25, ' '), false},  // 31 bytes from the sign on
      {"12345" + std::string(27, ' '), false},   // 32 bytes: one short of 33
      {"12345" + std::string(28, ' '), true},
      {"\"a\"" + far, false},  // no literal begins
      {"]" + far, false},
  };
  for (const Quick& c : cases) {
    char* p = page.end() - c.text.size();
    std::memcpy(p, c.text.data(), c.text.size());
    EXPECT_EQ(expectQuickAgrees(p, page.end(), page.end()), c.taken) << c.text;
  }
  // At the end of the text itself, nothing is looked at.
  const NumberToken none = takeNumberTokenQuickly(page.end(), page.end(), number_token::TokenAsIs{});
  EXPECT_EQ(none.end, nullptr);
}

// The block's digit bits against the byte table: 32 bytes in a row from
// each byte value on, so that every value lands in every lane.
TEST(NumberToken, DigitBitsAgreeWithTheByteTableInEveryLane) {
  for (unsigned first = 0; first < 256; ++first) {
    char block[32];
    uint32_t expected = 0;
    for (unsigned lane = 0; lane < 32; ++lane) {
      const auto byte = static_cast<uint8_t>(first + lane);
      block[lane] = static_cast<char>(byte);
      expected |= uint32_t{isDigit(byte)} << lane;
    }
    EXPECT_EQ(number_token::digitBits(block), expected) << "from byte " << first;
  }
}
#endif

}  // namespace
}  // namespace strandel::json
