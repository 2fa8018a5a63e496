// Rotating word ranges by block swaps (Gries and Mills): the shorter side is
// swapped with as many words of the longer one next to it, which puts those
// words in their place, until one side is short enough to be set aside on
// the stack. A word may be moved twice or so, but a vector at a time, where
// std::rotate swaps words one by one.
//
// The moves are loops of block loads and stores rather than memmove: for
// large ranges glibc copies with `rep movsb`, which an instruction count
// sees once per byte, so the cost of the code could not be measured.
#include "json/keys/word_rotation.h"

#include <utility>

#include "json/simd/block.h"

namespace strandel::json {

namespace {

// Each kind of words below has the same three moves:
//   swap(x, y, n)          swaps [x, x + n) with [y, y + n), which do not overlap;
//   copyDown(to, from, n)  copies n words where `to` is below `from` or apart;
//   copyUp(to, from, n)    copies n words where `to` is above `from` or apart.
// Each copy loads a block before storing it, copyDown from the first word
// up and copyUp from the last word down, so that no word is read after it
// was written over: the ranges may overlap by any number of words.

struct ScalarWords {
  static void swap(uint64_t* x, uint64_t* y, size_t n) {
    for (size_t i = 0; i < n; ++i) std::swap(x[i], y[i]);
  }
  static void copyDown(uint64_t* to, const uint64_t* from, size_t n) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
  static void copyUp(uint64_t* to, const uint64_t* from, size_t n) {
    for (size_t i = n; i-- > 0;) to[i] = from[i];
  }
};

// The moves a block of `Block` at a time: four blocks at a time while they
// fill, then one; the words that are left are moved by `Rest`.
template <typename Block, typename Rest>
struct BlockWords {
  static constexpr size_t kWords = Block::kBytes / sizeof(uint64_t);

  [[gnu::always_inline]] static void swap(uint64_t* x, uint64_t* y, size_t n) {
    size_t i = 0;
    for (; i + 4 * kWords <= n; i += 4 * kWords) {
      Block a[4], b[4];
      for (size_t v = 0; v < 4; ++v) {
        a[v] = Block::load(x + i + kWords * v);
        b[v] = Block::load(y + i + kWords * v);
      }
      for (size_t v = 0; v < 4; ++v) {
        b[v].store(x + i + kWords * v);
        a[v].store(y + i + kWords * v);
      }
    }
    for (; i + kWords <= n; i += kWords) {
      const Block a = Block::load(x + i);
      Block::load(y + i).store(x + i);
      a.store(y + i);
    }
    Rest::swap(x + i, y + i, n - i);
  }
  [[gnu::always_inline]] static void copyDown(uint64_t* to, const uint64_t* from, size_t n) {
    size_t i = 0;
    for (; i + 4 * kWords <= n; i += 4 * kWords) {
      Block a[4];
      for (size_t v = 0; v < 4; ++v) a[v] = Block::load(from + i + kWords * v);
      for (size_t v = 0; v < 4; ++v) a[v].store(to + i + kWords * v);
    }
    for (; i + kWords <= n; i += kWords) Block::load(from + i).store(to + i);
    Rest::copyDown(to + i, from + i, n - i);
  }
  [[gnu::always_inline]] static void copyUp(uint64_t* to, const uint64_t* from, size_t n) {
    size_t i = n;
    for (; i >= 4 * kWords; i -= 4 * kWords) {
      Block a[4];
      for (size_t v = 0; v < 4; ++v) a[v] = Block::load(from + i - 4 * kWords + kWords * v);
      for (size_t v = 0; v < 4; ++v) a[v].store(to + i - 4 * kWords + kWords * v);
    }
    for (; i >= kWords; i -= kWords) Block::load(from + i - kWords).store(to + i - kWords);
    Rest::copyUp(to, from, i);
  }
};

#if defined(STRANDEL_SSE2_PATHS)
// A last word is left to the word moves.
using Sse2Words = BlockWords<simd::Sse2, ScalarWords>;
#endif

#if defined(STRANDEL_AVX2_PATHS)
// Fewer than four words are left to the SSE2 moves.
struct Avx2Words {
  using Moves = BlockWords<simd::Avx2, Sse2Words>;
  STRANDEL_TARGET_AVX2 static void swap(uint64_t* x, uint64_t* y, size_t n) {
    Moves::swap(x, y, n);
  }
  STRANDEL_TARGET_AVX2 static void copyDown(uint64_t* to, const uint64_t* from, size_t n) {
    Moves::copyDown(to, from, n);
  }
  STRANDEL_TARGET_AVX2 static void copyUp(uint64_t* to, const uint64_t* from, size_t n) {
    Moves::copyUp(to, from, n);
  }
};
#endif

template <typename Words>
void rotateBy(uint64_t* first, uint64_t* middle, uint64_t* last) {
  auto left = static_cast<size_t>(middle - first);
  auto right = static_cast<size_t>(last - middle);
  while (left > kRotationBufferWords && right > kRotationBufferWords) {
    if (left <= right) {
      // The right side's first words go to the front; what is left is the
      // left side, now after them, with the rest of the right side.
      Words::swap(first, middle, left);
      first += left;
      middle += left;
      right -= left;
    } else {
      // The left side's last words go to the back.
      Words::swap(middle - right, middle, right);
      middle -= right;
      last -= right;
      left -= right;
    }
  }
  if (left == 0 || right == 0) return;
  uint64_t aside[kRotationBufferWords];
  if (left <= right) {
    Words::copyDown(aside, first, left);
    Words::copyDown(first, middle, right);
    Words::copyDown(last - left, aside, left);
  } else {
    Words::copyDown(aside, middle, right);
    Words::copyUp(first + right, first, left);
    Words::copyDown(first, aside, right);
  }
}

void rotateAt(uint64_t* first, uint64_t* middle, uint64_t* last,
              [[maybe_unused]] cpu::SimdLevel level) {
#if defined(STRANDEL_AVX2_PATHS)
  if (level == cpu::SimdLevel::kAvx2) return rotateBy<Avx2Words>(first, middle, last);
#endif
#if defined(STRANDEL_SSE2_PATHS)
  if (level >= cpu::SimdLevel::kSse2) return rotateBy<Sse2Words>(first, middle, last);
#endif
  rotateBy<ScalarWords>(first, middle, last);
}

}  // namespace

void rotateWords(uint64_t* first, uint64_t* middle, uint64_t* last) {
  rotateAt(first, middle, last, cpu::supportedSimdLevel());
}

void rotateWords(uint64_t* first, uint64_t* middle, uint64_t* last, cpu::SimdLevel level) {
  rotateAt(first, middle, last, cpu::usableSimdLevel(level));
}

}  // namespace strandel::json
