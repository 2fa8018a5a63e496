// Rotating a range of tape words in place, with no copy of the range: how
// an object whose values are too large to copy puts its members in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/simd/cpu_features.h"

namespace strandel::json {

// The most words a rotation holds aside, on the stack: once one side is
// this short it is set aside, the other side moved over, and it put back.
inline constexpr size_t kRotationBufferWords = 512;

// Rotates [first, last) so that the word at `middle` comes first and the
// words before it last, each side keeping its order, as std::rotate does.
void rotateWords(uint64_t* first, uint64_t* middle, uint64_t* last);
// The same with the vector instructions of `level` at most, for tests.
void rotateWords(uint64_t* first, uint64_t* middle, uint64_t* last, cpu::SimdLevel level);

}  // namespace strandel::json
