#include "json/number/nearest_double.h"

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
    EXPECT_EQ(kPowersOfFive[q - kMinPowerOfFive].high, static_cast<uint64_t>(shifted >> 64)) << q;
    EXPECT_EQ(kPowersOfFive[q - kMinPowerOfFive].low, static_cast<uint64_t>(shifted)) << q;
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
    const uint64_t high = kPowersOfFive[-n - kMinPowerOfFive].high;
    const uint64_t low = kPowersOfFive[-n - kMinPowerOfFive].low;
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

// Where a decimal lies from its double and how large its last digit's
// power of ten is, in 2^-40 of the double's last unit: figured exactly by
// hand (by fractions) for each, and found to within the two units the
// place may fall short.
TEST(NearestDouble, PlacesDecimalsAroundTheirDoubles) {
  struct Row {
    uint64_t mantissa;
    int power;
    uint64_t bits;
    int64_t offset;  // rounded down
    uint64_t unit;   // rounded down
  };
  const Row rows[] = {
      {30000000000000004, -17, 0x3fd3333333333334, -87327677079, 198070406285},
      {44990087126599043, -11, 0x411b75b37c2d26dc, 61128348534, 188894659314},
      {1234567890123456, -19, 0x3f202e85be180b71, 406330040855, 4056481920730},
      {1234567890123456, -1, 0x42dc12218377de66, 439804651110, 7036874417766},
      {1234567890123456, 12, 0x458fe9af5b6bcbcf, -204893847552, 8000000000000},
      {5033484683360125, -300, 0x04e7f39c71239774, -377819274851, 1472670216079},
  };
  for (const Row& row : rows) {
    Place place{};
    ASSERT_TRUE(nearestWithPlace(row.mantissa, row.power, &place)) << row.mantissa;
    EXPECT_EQ(place.bits, row.bits) << row.mantissa;
    EXPECT_LE(place.offset, row.offset) << row.mantissa;
    EXPECT_GE(place.offset, row.offset - 2) << row.mantissa;
    EXPECT_LE(place.unit, row.unit) << row.mantissa;
    EXPECT_GE(place.unit, row.unit - 2) << row.mantissa;
  }
  // Too near the midpoint between two doubles to tell (2^53 + 1 times 10^0
  // cannot be asked; this is 2^53 + 1 over 10).
  Place place{};
  EXPECT_FALSE(nearestWithPlace(90071992547409930, -1, &place));
}

}  // namespace
}  // namespace strandel::json::nearest_double
