/*
 * Checks decimal digits written with their leading zeros, eight or sixteen at a time, and the
 * masks that mark which of them are not zero. One shared list of eight-digit values feeds both the
 * eight-digit test and the halves of the sixteen-digit one, with snprintf as the judge. The
 * sixteen-digit tests run on each writer in turn, so a failure names the one at fault.
 */
#include "json/number/decimal_digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace strandel::json {
namespace {

using Writer = uint32_t (*)(uint64_t, uint64_t, char*);

// Both ways of writing sixteen digits, each forced in turn.
std::vector<std::pair<const char*, Writer>> writers() {
  std::vector<std::pair<const char*, Writer>> all = {
      {"portable",
       [](uint64_t h, uint64_t l, char* o) { return writeSixteenDigitsPortable(h, l, o); }},
  };
#if defined(STRANDEL_SSE2_PATHS)
  // The lambda captures nothing, so it converts to the plain function pointer that Writer is.
  all.push_back({"sse2", [](uint64_t h, uint64_t l, char* o) {
                   return simd::sse2::writeSixteenDigits(h, l, o);
                 }});
#endif
  return all;
}

std::vector<uint64_t> eightDigitCases() {
  std::vector<uint64_t> values = {0, 1, 9, 10, 99, 100, 1000, 9999, 10000, 10001, 99999999};
  // Stops at 10^7, so that even ten * 9, at most 90000000, still fits in eight digits.
  for (uint64_t ten = 1; ten < 100000000; ten *= 10) {
    values.push_back(ten);
    values.push_back(ten - 1);
    values.push_back(ten * 9);
  }
  std::mt19937_64 random(8);
  // The remainder keeps values below 10^8; a ninth digit would make the expected text longer than
  // the eight characters compared.
  for (int i = 0; i < 20000; ++i) values.push_back(random() % 100000000);
  return values;
}

TEST(DecimalDigits, EightDigitsOfEveryKind) {
  for (uint64_t v : eightDigitCases()) {
    char text[9];
    storeDigits(text, eightDigitValues(v));
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08llu", static_cast<unsigned long long>(v));
    // The length is passed because no terminator is written into text by this test.
    ASSERT_EQ(std::string(text, 8), expected) << v;
  }
}

TEST(DecimalDigits, NonZeroBytesMarkEveryDigitButZero) {
  EXPECT_EQ(nonZeroBytes(eightDigitValues(0)), 0u);
  // 10203040: digits 1, 2, 3 and 4 at bytes 0, 2, 4 and 6.
  EXPECT_EQ(nonZeroBytes(eightDigitValues(10203040)), 0x0080008000800080u);
  EXPECT_EQ(nonZeroBytes(eightDigitValues(99999999)), 0x8080808080808080u);
}

TEST(DecimalDigits, SixteenDigitsAndTheirMaskAgreeWithPrintf) {
  const std::vector<uint64_t> halves = eightDigitCases();
  std::mt19937_64 random(16);
  for (const auto& [name, write] : writers()) {
    SCOPED_TRACE(name);
    for (size_t i = 0; i < halves.size(); ++i) {
      // Each value serves once as the high half for each writer, against a randomly drawn low
      // half.
      const uint64_t high = halves[i], low = halves[random() % halves.size()];
      char text[16];
      const uint32_t mask = write(high, low, text);
      char expected[40];
      std::snprintf(expected, sizeof expected, "%08llu%08llu",
                    static_cast<unsigned long long>(high), static_cast<unsigned long long>(low));
      ASSERT_EQ(std::string(text, 16), expected) << high << " " << low;
      uint32_t wanted = 0;
      // Bit d stands for the d-th character from the left, so a 5 at index 13 gives 0x2000.
      for (int d = 0; d < 16; ++d) wanted |= (expected[d] != '0' ? 1u : 0u) << d;
      ASSERT_EQ(mask, wanted) << high << " " << low;
    }
  }
}

TEST(DecimalDigits, HandWrittenSixteenDigits) {
  for (const auto& [name, write] : writers()) {
    SCOPED_TRACE(name);
    char text[16];
    EXPECT_EQ(write(12345678, 90123456, text), 0xFDFFu);  // the zero is digit 9
    EXPECT_EQ(std::string(text, 16), "1234567890123456");
    EXPECT_EQ(write(0, 500, text), 0x2000u);
    EXPECT_EQ(std::string(text, 16), "0000000000000500");
    EXPECT_EQ(write(99999999, 0, text), 0x00FFu);
    EXPECT_EQ(std::string(text, 16), "9999999900000000");
  }
}

}  // namespace
}  // namespace strandel::json
