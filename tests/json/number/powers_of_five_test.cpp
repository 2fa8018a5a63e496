#include "json/number/powers_of_five.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace strandel::json {
namespace {

// A non-negative integer in 32-bit limbs, lowest first: just enough
// arithmetic to compute every entry of the table independently.
using Big = std::vector<uint32_t>;

void multiplySmall(Big& x, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : x) {
    const uint64_t product = uint64_t{limb} * factor + carry;
    limb = static_cast<uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) x.push_back(static_cast<uint32_t>(carry));
}

void divideSmall(Big& x, uint32_t divisor) {
  uint64_t rest = 0;
  for (size_t i = x.size(); i-- > 0;) {
    const uint64_t current = rest << 32 | x[i];
    x[i] = static_cast<uint32_t>(current / divisor);
    rest = current % divisor;
  }
  while (!x.empty() && x.back() == 0) x.pop_back();
}

int bitLength(const Big& x) {
  return x.empty() ? 0 : static_cast<int>(32 * (x.size() - 1)) + 32 - __builtin_clz(x.back());
}

// Bits [from, from + 64) of x.
uint64_t bitsAt(const Big& x, int from) {
  uint64_t word = 0;
  for (int b = 63; b >= 0; --b) {
    const int bit = from + b;
    const size_t limb = static_cast<size_t>(bit / 32);
    word = word << 1 | (bit >= 0 && limb < x.size() ? (x[limb] >> (bit % 32)) & 1 : 0);
  }
  return word;
}

// floor(10^n 2^(127 - floor(log2 10^n))), as the table should hold it:
// 10^n = 5^n 2^n has the leading bits of 5^n.
PowerOfFive expectedEntry(int n) {
  Big scaled;
  if (n >= 0) {
    // 10^n has L bits; its top 128 bits are the floor (exact when L <= 128).
    scaled = {1};
    for (int i = 0; i < n; ++i) multiplySmall(scaled, 10);
    const int shift = bitLength(scaled) - 128;
    return {bitsAt(scaled, shift + 64), bitsAt(scaled, shift)};
  }
  // 10^-m lies in (2^-L, 2^(1-L)) for the bit length L of 10^m, so the entry
  // is floor(2^(127 + L) / 10^m): divided by 10 m times, floors compose.
  Big power = {1};
  for (int i = 0; i < -n; ++i) multiplySmall(power, 10);
  const int length = bitLength(power);
  scaled.assign(static_cast<size_t>((127 + length) / 32 + 1), 0);
  scaled.back() = uint32_t{1} << ((127 + length) % 32);
  for (int i = 0; i < -n; ++i) divideSmall(scaled, 10);
  EXPECT_EQ(bitLength(scaled), 128) << n;
  return {bitsAt(scaled, 64), bitsAt(scaled, 0)};
}

TEST(PowersOfFive, EveryEntryIsItsPowerTruncatedTo128Bits) {
  for (int n = kMinPowerOfFive; n <= kMaxPowerOfFive; ++n) {
    const PowerOfFive expected = expectedEntry(n);
    const PowerOfFive& entry = kPowersOfFive[n - kMinPowerOfFive];
    ASSERT_EQ(entry.high, expected.high) << "10^" << n;
    ASSERT_EQ(entry.low, expected.low) << "10^" << n;
  }
}

// The writer rounds its powers of ten up by adding one to the low word:
// that one must never carry into the high word.
TEST(PowersOfFive, TheWritersPowersRoundUpWithinTheLowWord) {
  ASSERT_LE(kMinPowerOfFive, kMinPowerOfTen);
  ASSERT_LE(kMaxPowerOfTen, kMaxPowerOfFive);
  for (int n = kMinPowerOfTen; n <= kMaxPowerOfTen; ++n) {
    EXPECT_NE(kPowersOfFive[n - kMinPowerOfFive].low, ~uint64_t{0}) << "10^" << n;
  }
}

TEST(PowersOfFive, HandWrittenEntries) {
  // 10^0 and 10^2 are 2^127 and 25 * 2^122 exactly.
  EXPECT_EQ(kPowersOfFive[-kMinPowerOfFive].high, 0x8000000000000000u);
  EXPECT_EQ(kPowersOfFive[-kMinPowerOfFive].low, 0u);
  EXPECT_EQ(kPowersOfFive[2 - kMinPowerOfFive].high, 0xC800000000000000u);
  EXPECT_EQ(kPowersOfFive[2 - kMinPowerOfFive].low, 0u);
  // 10^-1 = 0.1 = 0x0.1999...; scaled by 2^131 its top 128 bits are 0xCCCC...C.
  EXPECT_EQ(kPowersOfFive[-1 - kMinPowerOfFive].high, 0xCCCCCCCCCCCCCCCCu);
  EXPECT_EQ(kPowersOfFive[-1 - kMinPowerOfFive].low, 0xCCCCCCCCCCCCCCCCu);
}

}  // namespace
}  // namespace strandel::json
