// Rotating word ranges by block swaps (Gries and Mills): the shorter side is
// swapped with as many words of the longer one next to it, which puts those
// words in their place, until one side is short enough to be set aside on
// the stack. A word may be moved twice or so, but a vector at a time, where
// std::rotate swaps words one by one.
//
// The moves are loops of vector loads and stores rather than memmove: for
// large ranges glibc copies with `rep movsb`, which an instruction count
// sees once per byte, so the cost of the code could not be measured.
#include "json/keys/word_rotation.h"

#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(STRANDEL_AVX2_PATHS)
#include <immintrin.h>
#endif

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

#if defined(__SSE2__)
inline __m128i load2(const uint64_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline void store2(uint64_t* at, __m128i words) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), words);
}

// Four vectors at a time while they fill, then one, then a last word.
struct Sse2Words {
  static void swap(uint64_t* x, uint64_t* y, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      __m128i a[4], b[4];
      for (size_t v = 0; v < 4; ++v) {
        a[v] = load2(x + i + 2 * v);
        b[v] = load2(y + i + 2 * v);
      }
      for (size_t v = 0; v < 4; ++v) {
        store2(x + i + 2 * v, b[v]);
        store2(y + i + 2 * v, a[v]);
      }
    }
    for (; i + 2 <= n; i += 2) {
      const __m128i a = load2(x + i);
      store2(x + i, load2(y + i));
      store2(y + i, a);
    }
    if (i < n) std::swap(x[i], y[i]);
  }
  static void copyDown(uint64_t* to, const uint64_t* from, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      __m128i a[4];
      for (size_t v = 0; v < 4; ++v) a[v] = load2(from + i + 2 * v);
      for (size_t v = 0; v < 4; ++v) store2(to + i + 2 * v, a[v]);
    }
    for (; i + 2 <= n; i += 2) store2(to + i, load2(from + i));
    if (i < n) to[i] = from[i];
  }
  static void copyUp(uint64_t* to, const uint64_t* from, size_t n) {
    size_t i = n;
    for (; i >= 8; i -= 8) {
      __m128i a[4];
      for (size_t v = 0; v < 4; ++v) a[v] = load2(from + i - 8 + 2 * v);
      for (size_t v = 0; v < 4; ++v) store2(to + i - 8 + 2 * v, a[v]);
    }
    for (; i >= 2; i -= 2) store2(to + i - 2, load2(from + i - 2));
    if (i != 0) to[0] = from[0];
  }
};
#endif

#if defined(STRANDEL_AVX2_PATHS)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load4(const uint64_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
[[gnu::target("avx2"), gnu::always_inline]] inline void store4(uint64_t* at, __m256i words) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), words);
}

// Four vectors at a time while they fill, then one; fewer than four words
// are left to the SSE2 moves.
struct Avx2Words {
  [[gnu::target("avx2")]] static void swap(uint64_t* x, uint64_t* y, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      __m256i a[4], b[4];
      for (size_t v = 0; v < 4; ++v) {
        a[v] = load4(x + i + 4 * v);
        b[v] = load4(y + i + 4 * v);
      }
      for (size_t v = 0; v < 4; ++v) {
        store4(x + i + 4 * v, b[v]);
        store4(y + i + 4 * v, a[v]);
      }
    }
    for (; i + 4 <= n; i += 4) {
      const __m256i a = load4(x + i);
      store4(x + i, load4(y + i));
      store4(y + i, a);
    }
    Sse2Words::swap(x + i, y + i, n - i);
  }
  [[gnu::target("avx2")]] static void copyDown(uint64_t* to, const uint64_t* from, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      __m256i a[4];
      for (size_t v = 0; v < 4; ++v) a[v] = load4(from + i + 4 * v);
      for (size_t v = 0; v < 4; ++v) store4(to + i + 4 * v, a[v]);
    }
    for (; i + 4 <= n; i += 4) store4(to + i, load4(from + i));
    Sse2Words::copyDown(to + i, from + i, n - i);
  }
  [[gnu::target("avx2")]] static void copyUp(uint64_t* to, const uint64_t* from, size_t n) {
    size_t i = n;
    for (; i >= 16; i -= 16) {
      __m256i a[4];
      for (size_t v = 0; v < 4; ++v) a[v] = load4(from + i - 16 + 4 * v);
      for (size_t v = 0; v < 4; ++v) store4(to + i - 16 + 4 * v, a[v]);
    }
    for (; i >= 4; i -= 4) store4(to + i - 4, load4(from + i - 4));
    Sse2Words::copyUp(to, from, i);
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
#if defined(__SSE2__)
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
