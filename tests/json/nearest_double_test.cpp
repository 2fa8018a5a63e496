#include "json/nearest_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

namespace strandel::json::nearest_double {
namespace {

using Wide = unsigned __int128;

// Up to 5^55 the powers fit in 128 bits: their table entries are the
// powers themselves, shifted up to the top bit.
TEST(NearestDouble, TheTableHoldsTheExactPowersOfFiveThatFit) {
  Wide power = 1;
  for (int q = 0; q <= 55; ++q) {
    Wide shifted = power;
    while ((shifted >> 127) == 0) shifted <<= 1;
    EXPECT_EQ(kPowersOfFive[q - kMinPower][0], static_cast<uint64_t>(shifted >> 64)) << q;
    EXPECT_EQ(kPowersOfFive[q - kMinPower][1], static_cast<uint64_t>(shifted)) << q;
    power *= 5;
  }
}

// Below 10^0 the entry P for 5^-n is floor(2^k / 5^n), with k = 127 + the
// bit length of 5^n, which puts it in [2^127, 2^128). So P * 5^n = 2^k - r
// with 0 < r < 5^n: in 64-bit words, 2^(k-128) - 1, all ones, 2^64 - r.
TEST(NearestDouble, TheTableHoldsTruncatedReciprocalsOfPowersOfFive) {
  uint64_t power = 1;
  for (int n = 1; n <= 27; ++n) {
    power *= 5;
    const uint64_t high = kPowersOfFive[-n - kMinPower][0];
    const uint64_t low = kPowersOfFive[-n - kMinPower][1];
    const Wide lowProduct = static_cast<Wide>(low) * power;
    const Wide highProduct =
        static_cast<Wide>(high) * power + static_cast<uint64_t>(lowProduct >> 64);
    const int bitLength = 64 - std::countl_zero(power);
    EXPECT_EQ(static_cast<uint64_t>(highProduct >> 64) + 1, uint64_t{1} << (bitLength - 1)) << n;
    EXPECT_EQ(static_cast<uint64_t>(highProduct), ~uint64_t{0}) << n;
    const uint64_t r = 0 - static_cast<uint64_t>(lowProduct);
    EXPECT_GT(r, 0u) << n;
    EXPECT_LT(r, power) << n;
  }
}

// Where both quick ways apply they agree: the exact quotient and the
// product's bits.
TEST(NearestDouble, ProductsAgreeWithExactQuotients) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 300000; ++i) {
    const uint64_t w = 1 + random() % (uint64_t{1} << (1 + random() % 53));
    const int64_t q = static_cast<int64_t>(random() % 45) - 22;
    ASSERT_TRUE(quotientIsExact(w, q));
    uint64_t bits = 0;
    ASSERT_TRUE(productBits<true>(w, q, &bits)) << w << "e" << q;
    ASSERT_EQ(bits, std::bit_cast<uint64_t>(exactQuotient(w, q))) << w << "e" << q;
  }
}

}  // namespace
}  // namespace strandel::json::nearest_double
