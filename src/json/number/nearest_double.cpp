// The careful rounding of the products of powers of five.
#include "json/number/nearest_double.h"

namespace strandel::json::nearest_double {

bool roundCarefully(uint64_t high, uint64_t low, int64_t exponent, int shift, bool exact,
                    uint64_t* bits) {
  if (exponent < 1) {
    // A subnormal keeps fewer bits: those from 2^-1075 up.
    shift += static_cast<int>(1 - exponent);
    exponent = 1;
    if (shift >= 64) {
      // Below half the least subnormal: zero, unless c + 1 is that half.
      *bits = 0;
      return shift > 64 || (high & low) != ~uint64_t{0};
    }
  }
  const uint64_t half = uint64_t{1} << shift;
  const uint64_t rest = high & (2 * half - 1);  // the rounding bit and those below it
  uint64_t kept = high >> shift;
  if (rest == half && low == 0) {
    if (!exact) return false;
    kept += (kept & 2) - 1;  // exactly halfway: up only to an even significand
  } else if (rest == half - 1 && low == ~uint64_t{0}) {
    if (!exact) return false;
  }
  *bits = (static_cast<uint64_t>(exponent - 1) << 52) + ((kept + 1) >> 1);
  if (*bits > kInfinityBits) *bits = kInfinityBits;  // too large
  return true;
}

}  // namespace strandel::json::nearest_double
