#include "base/growable_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace strandel {
namespace {

void fill(char* data, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
}

bool holdsPattern(const char* data, size_t to) {
  for (size_t i = 0; i < to; ++i) {
    if (data[i] != static_cast<char>(i * 7 + i / 4096)) return false;
  }
  return true;
}

// Growth keeps the bytes asked for, whether the buffer lives on the heap,
// moves from the heap into a mapping, or grows as a mapping.
TEST(GrowableBuffer, GrowingKeepsTheBytesAcrossEveryKindOfGrowth) {
  GrowableBuffer buffer;
  size_t used = 0;
  for (size_t needed : {size_t{100}, size_t{5000}, size_t{900000}, size_t{3} << 20, size_t{9} << 20,
                        size_t{40} << 20}) {
    buffer.grow(needed, used);
    ASSERT_GE(buffer.capacity(), needed);
    ASSERT_TRUE(holdsPattern(buffer.data(), used)) << needed;
    fill(buffer.data(), used, needed);
    used = needed;
  }
  // Asking for no more than there is changes nothing.
  const char* before = buffer.data();
  buffer.grow(1, used);
  EXPECT_EQ(buffer.data(), before);
  EXPECT_TRUE(holdsPattern(buffer.data(), used));
  buffer.release();
  EXPECT_EQ(buffer.capacity(), 0u);
}

}  // namespace
}  // namespace strandel
