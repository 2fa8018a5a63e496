// Which set of vector instructions the hot loops use on the running CPU:
// found out once per process from what the CPU and the system offer.
#pragma once

#include <cstdint>

// The one place that reads what the compiler targets: the widths built
// here. SSE2 blocks are built where the compiler targets SSE2 (the x86-64
// baseline; the `scalar` preset turns it off). Code for AVX2 is built on
// x86-64 next to them, in functions compiled for it alone, and run only
// where the CPU has it. Everything else asks these two.
#if defined(__SSE2__)
#define STRANDEL_SSE2_PATHS 1
#endif
#if defined(__x86_64__) && defined(STRANDEL_SSE2_PATHS)
#define STRANDEL_AVX2_PATHS 1
#endif
// NEON blocks where the compiler targets arm64, which always has NEON.
#if defined(__aarch64__) && defined(__ARM_NEON)
#define STRANDEL_NEON_PATHS 1
#endif

namespace strandel::cpu {

// From the least to the most: a higher level can run the code of every
// lower one.
enum class SimdLevel : uint8_t {
  kScalar,  // portable code only
  kSse2,    // 16-byte blocks, the x86-64 baseline
  kAvx2,    // 32-byte blocks, with BMI1, BMI2, LZCNT and POPCNT besides
};

// The highest level this build has code for.
inline constexpr SimdLevel kBuiltSimdLevel =
#if defined(STRANDEL_AVX2_PATHS)
    SimdLevel::kAvx2;
#elif defined(STRANDEL_SSE2_PATHS)
    SimdLevel::kSse2;
#else
    SimdLevel::kScalar;
#endif

// What the CPU and the system offer, found out on each call.
SimdLevel detectSimdLevel();

// The highest level that this build has code for and that the CPU runs,
// the system saving its registers on a switch: asked once, then cached.
// Inline, as the string transcoder and the key ranking ask on each call.
inline SimdLevel supportedSimdLevel() {
  static const SimdLevel level = detectSimdLevel();
  return level;
}

// `wanted`, lowered to what supportedSimdLevel allows: the level that code
// asked to run at `wanted` (tests ask for each) runs at.
inline SimdLevel usableSimdLevel(SimdLevel wanted) {
  const SimdLevel supported = supportedSimdLevel();
  return wanted < supported ? wanted : supported;
}

}  // namespace strandel::cpu
