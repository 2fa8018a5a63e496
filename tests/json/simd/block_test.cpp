#include "json/simd/block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace strandel::simd {
namespace {

// What the comparisons of one block with one byte give: a bit mask each,
// and the bytes of the block less that byte.
struct Compared {
  uint64_t eq, atMost, signedBelow, signedAbove;
  std::array<uint8_t, 64> minus;
};

template <typename Block>
[[gnu::always_inline]] inline Compared compare(const uint8_t* p, uint8_t byte) {
  const Block block = Block::load(p);
  const auto sbyte = static_cast<int8_t>(byte);
  Compared c{block.eq(byte).bits(), block.atMost(byte).bits(), block.signedBelow(sbyte).bits(),
             block.signedAbove(sbyte).bits(), {}};
  block.minus(byte).store(c.minus.data());
  return c;
}

struct Width {
  const char* name;
  size_t bytes;
  Compared (*compare)(const uint8_t* p, uint8_t byte);
};

#if defined(STRANDEL_AVX2_PATHS)
STRANDEL_TARGET_AVX2 Compared compareAvx2(const uint8_t* p, uint8_t byte) {
  return compare<Avx2>(p, byte);
}
#endif

std::vector<Width> widths() {
  std::vector<Width> all = {{"scalar", Scalar::kBytes, compare<Scalar>},
                            {"twice scalar", Twice<Scalar>::kBytes, compare<Twice<Scalar>>}};
#if defined(STRANDEL_SSE2_PATHS)
  all.push_back({"sse2", Sse2::kBytes, compare<Sse2>});
#endif
#if defined(STRANDEL_NEON_PATHS)
  all.push_back({"neon", Neon::kBytes, compare<Neon>});
#endif
#if defined(STRANDEL_AVX2_PATHS)
  if (cpu::supportedSimdLevel() == cpu::SimdLevel::kAvx2)
    all.push_back({"avx2", Avx2::kBytes, compareAvx2});
#endif
  return all;
}

// Each comparison of each width against the same comparison byte by byte,
// on blocks of random bytes, so that a carry or borrow that leaves its
// byte (the portable width's risk) or a signed compare taken for an
// unsigned one shows in some lane. The kernel tests see only the bytes
// their classes compare with; these are all of them.
TEST(Block, ComparisonsAgreeWithEachByteAtEveryWidth) {
  std::mt19937 random(24);
  for (const Width& width : widths()) {
    SCOPED_TRACE(width.name);
    for (int round = 0; round < 300; ++round) {
      std::array<uint8_t, 64> block{};
      for (size_t i = 0; i < width.bytes; ++i) block[i] = static_cast<uint8_t>(random());
      if (round % 3 == 0) block[random() % width.bytes] = 0;  // zeros borrow the most
      for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        const Compared c = width.compare(block.data(), byte);
        for (size_t i = 0; i < width.bytes; ++i) {
          const uint8_t x = block[i];
          const auto bit = [&](bool holds) { return holds ? uint64_t{1} << i : 0; };
          ASSERT_EQ(c.eq & bit(true), bit(x == byte)) << int{x} << " " << b;
          ASSERT_EQ(c.atMost & bit(true), bit(x <= byte)) << int{x} << " " << b;
          ASSERT_EQ(c.signedBelow & bit(true),
                    bit(static_cast<int8_t>(x) < static_cast<int8_t>(byte)))
              << int{x} << " " << b;
          ASSERT_EQ(c.signedAbove & bit(true),
                    bit(static_cast<int8_t>(x) > static_cast<int8_t>(byte)))
              << int{x} << " " << b;
          ASSERT_EQ(c.minus[i], static_cast<uint8_t>(x - byte)) << int{x} << " " << b;
        }
      }
    }
  }
}

}  // namespace
}  // namespace strandel::simd
