// Finding out the vector instructions of the running CPU, once per process.
#include "json/simd/cpu_features.h"

#if defined(STRANDEL_AVX2_PATHS)
#include <cpuid.h>
#endif

namespace strandel::cpu {

namespace {

#if defined(STRANDEL_AVX2_PATHS)
// AVX2 needs the CPU's feature bits and the system's consent: the YMM
// registers are only usable when the system saves them (XCR0 bits 1 and 2,
// readable with XGETBV once OSXSAVE is set).
bool hasAvx2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned kOsXsave = 1u << 27, kAvx = 1u << 28, kPopcnt = 1u << 23;
  if ((ecx & (kOsXsave | kAvx | kPopcnt)) != (kOsXsave | kAvx | kPopcnt)) return false;
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 0x6) != 0x6) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned kBmi1 = 1u << 3, kAvx2 = 1u << 5, kBmi2 = 1u << 8;
  if ((ebx & (kBmi1 | kAvx2 | kBmi2)) != (kBmi1 | kAvx2 | kBmi2)) return false;
  if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned kLzcnt = 1u << 5;
  return (ecx & kLzcnt) != 0;
}
#endif

}  // namespace

SimdLevel detectSimdLevel() {
#if defined(STRANDEL_AVX2_PATHS)
  if (hasAvx2()) return SimdLevel::kAvx2;
#endif
  return kBuiltSimdLevel < SimdLevel::kSse2 ? kBuiltSimdLevel : SimdLevel::kSse2;
}

}  // namespace strandel::cpu
