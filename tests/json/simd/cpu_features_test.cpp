#include "json/simd/cpu_features.h"

#include <gtest/gtest.h>

namespace strandel::cpu {
namespace {

// The level found agrees with the compiler's own reading of the CPU, which
// also asks whether the system saves the AVX registers.
TEST(CpuFeatures, SupportedLevelMatchesTheCompilersQuery) {
#if defined(STRANDEL_AVX2_PATHS)
  __builtin_cpu_init();
  bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
              __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#if !defined(__clang__)
  avx2 = avx2 && __builtin_cpu_supports("lzcnt");
#endif
  EXPECT_EQ(supportedSimdLevel(), avx2 ? SimdLevel::kAvx2 : SimdLevel::kSse2);
#elif defined(STRANDEL_SSE2_PATHS)
  EXPECT_EQ(supportedSimdLevel(), SimdLevel::kSse2);
#else
  EXPECT_EQ(supportedSimdLevel(), SimdLevel::kScalar);
#endif
  EXPECT_LE(supportedSimdLevel(), kBuiltSimdLevel);
}

// A level asked for is used when supported, else the supported one.
TEST(CpuFeatures, UsableLevelIsCappedBySupport) {
  const SimdLevel supported = supportedSimdLevel();
  EXPECT_EQ(usableSimdLevel(SimdLevel::kScalar), SimdLevel::kScalar);
  EXPECT_EQ(usableSimdLevel(SimdLevel::kAvx2), supported);
  EXPECT_EQ(usableSimdLevel(SimdLevel::kSse2),
            supported == SimdLevel::kScalar ? SimdLevel::kScalar : SimdLevel::kSse2);
}

}  // namespace
}  // namespace strandel::cpu
