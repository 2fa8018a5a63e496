#include "json/keys/word_rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace strandel::json {
namespace {

// Words past each end of the range, which a rotation must leave alone.
constexpr size_t kGuardWords = 8;

// Rotates `size` words, all distinct, at `split` with rotateWords at each
// level and compares the whole memory, guards included, with std::rotate's
// result on the same words.
void expectLikeStdRotate(size_t size, size_t split, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<uint64_t> original(size + 2 * kGuardWords);
  // An odd multiplier keeps the words distinct; the random addend makes
  // every case's words its own.
  const uint64_t base = random();
  for (size_t i = 0; i < original.size(); ++i) original[i] = base + (i + 1) * 0x9E3779B97F4A7C15;
  std::vector<uint64_t> expected = original;
  uint64_t* const e = expected.data() + kGuardWords;
  std::rotate(e, e + split, e + size);
  for (const auto level : {cpu::SimdLevel::kScalar, cpu::SimdLevel::kSse2, cpu::SimdLevel::kAvx2}) {
    std::vector<uint64_t> words = original;
    uint64_t* const w = words.data() + kGuardWords;
    rotateWords(w, w + split, w + size, level);
    EXPECT_EQ(words, expected) << "size " << size << ", split " << split << ", level "
                               << static_cast<int>(level);
  }
}

TEST(WordRotation, RotatesLikeStdRotate) {
  constexpr size_t kBuffer = kRotationBufferWords;
  struct Case {
    size_t size;
    size_t split;
  };
  // clang-format off
  const Case cases[] = {
      // Empty ranges and sides, and the smallest ranges.
      {0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {5, 0}, {5, 5},
      // Sides moved by less than a vector, and around vectors of two and
      // four words and blocks of four vectors.
      {7, 1}, {7, 6}, {9, 4}, {15, 7}, {16, 8}, {17, 1}, {17, 16}, {33, 16}, {33, 17},
      {65, 2}, {65, 63},
      // A side as long as the buffer or just longer.
      {kBuffer * 3, kBuffer}, {kBuffer * 3, kBuffer * 2}, {kBuffer * 2 + 1, kBuffer + 1},
      {kBuffer * 2 + 2, kBuffer + 1},
      // Block swaps whose lengths leave each tail after the vectors, from
      // the left and from the right, then the rest through the buffer.
      {kBuffer * 2 + 6, kBuffer + 3}, {kBuffer * 5 + 7, kBuffer + 1},
      {kBuffer * 5 + 7, kBuffer * 4 + 6}, {kBuffer * 4 + 1, kBuffer * 2 + 5},
      {kBuffer * 7 + 3, kBuffer * 3 + 2},
  };
  // clang-format on
  uint64_t seed = 1;
  for (const Case& c : cases) expectLikeStdRotate(c.size, c.split, seed++);
}

// A range of hundreds of thousands of words, like a huge object's, split
// anywhere.
TEST(WordRotation, RotatesALargeRandomRangeLikeStdRotate) {
  std::mt19937_64 random(20240611);
  const size_t size = 200000 + random() % 100000;
  expectLikeStdRotate(size, random() % (size + 1), random());
}

}  // namespace
}  // namespace strandel::json
