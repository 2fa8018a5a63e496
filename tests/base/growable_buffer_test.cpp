#include "base/growable_buffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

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
void growAndCheck(GrowableBuffer& buffer) {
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

TEST(GrowableBuffer, GrowingKeepsTheBytesAcrossEveryKindOfGrowth) {
  GrowableBuffer buffer;
  growAndCheck(buffer);
  GrowableBuffer smallPages{GrowableBuffer::SmallPages{}};
  growAndCheck(smallPages);
}

// Whether each page of [from, to) is resident, as mincore tells.
std::vector<bool> resident(const char* from, const char* to) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> flags((static_cast<size_t>(to - from) + page - 1) / page);
  EXPECT_EQ(mincore(const_cast<char*>(from), static_cast<size_t>(to - from), flags.data()), 0);
  std::vector<bool> out;
  for (unsigned char flag : flags) out.push_back((flag & 1) != 0);
  return out;
}

// Whether the system gives huge pages to mappings that never asked for
// them. A build without the huge-page advice (STRANDEL_PORTABLE_ONLY)
// cannot refuse them then, and a small-pages buffer holds whole huge pages.
bool hugePagesComeUnasked() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(setting, text);
  return text.find("[always]") != std::string::npos;
}

// A buffer of small pages holds in memory only the pages written, before
// and after it grows as a mapping: no huge page rounds its end up.
TEST(GrowableBuffer, SmallPagesHoldOnlyThePagesWritten) {
  if (STRANDEL_PORTABLE_ONLY && hugePagesComeUnasked()) GTEST_SKIP() << "huge pages come unasked";
  constexpr size_t kPage = GrowableBuffer::kMappedPage;
  GrowableBuffer buffer{GrowableBuffer::SmallPages{}};
  auto residentCount = [&buffer] {
    size_t count = 0;
    for (bool in : resident(buffer.data(), buffer.data() + buffer.capacity())) count += in;
    return count;
  };
  buffer.grow(2 * kPage, 0);
  buffer.data()[0] = 1;
  buffer.data()[kPage + 1] = 2;
  EXPECT_EQ(residentCount(), 2u);
  buffer.grow(6 * kPage, 2 * kPage);
  buffer.data()[5 * kPage] = 3;
  // Moved by the system, the kept pages stay as they were; copied into a
  // fresh mapping where there is no mremap, every kept byte is written.
  const auto smallPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(residentCount(), STRANDEL_PORTABLE_ONLY ? 2 * kPage / smallPage + 1 : 3u);
  EXPECT_EQ(buffer.data()[kPage + 1], 2);
}

// A buffer that may have huge pages asks for none while it is small
// (here, mapped but under 1 MiB): a stream of small values must not hold a
// 2 MiB page for a buffer it barely uses. Once large, it may have them.
TEST(GrowableBuffer, SmallMappedBuffersHoldOnlyThePagesWritten) {
  if (STRANDEL_PORTABLE_ONLY && hugePagesComeUnasked()) GTEST_SKIP() << "huge pages come unasked";
  GrowableBuffer buffer;
  auto residentCount = [&buffer] {
    size_t count = 0;
    for (bool in : resident(buffer.data(), buffer.data() + buffer.capacity())) count += in;
    return count;
  };
  buffer.grow(100, 0);
  buffer.data()[0] = 1;
  buffer.grow(300 * 1024, 100);
  buffer.data()[200 * 1024] = 2;
  EXPECT_EQ(residentCount(), 2u);
  EXPECT_EQ(buffer.data()[0], 1);
}

// The whole pages inside the range go; the bytes around them stay.
TEST(GrowableBuffer, DiscardGivesBackTheWholePagesInsideTheRange) {
  constexpr size_t kPage = GrowableBuffer::kMappedPage;
  GrowableBuffer buffer;
  buffer.grow(5 * kPage, 0);
  fill(buffer.data(), 0, 5 * kPage);
  buffer.discard(kPage / 2, 3 * kPage + 10);
  const char* data = buffer.data();
  EXPECT_TRUE(holdsPattern(data, kPage));
  for (bool in : resident(data + kPage, data + 3 * kPage)) ASSERT_FALSE(in);
  for (bool in : resident(data + 3 * kPage, data + 4 * kPage)) ASSERT_TRUE(in);
  for (size_t i = 3 * kPage; i < 5 * kPage; ++i) {
    ASSERT_EQ(data[i], static_cast<char>(i * 7 + i / 4096)) << i;
  }
  EXPECT_GE(buffer.capacity(), 5 * kPage);
  // Written again, the pages are there as before.
  fill(buffer.data(), kPage, 3 * kPage);
  EXPECT_TRUE(holdsPattern(buffer.data(), 5 * kPage));
  // A range that holds no whole page gives nothing back.
  buffer.discard(kPage + 1, 3 * kPage - 1);
  EXPECT_TRUE(holdsPattern(buffer.data(), 5 * kPage));
}

TEST(GrowableBuffer, DiscardKeepsEveryByteOfASmallBuffer) {
  GrowableBuffer buffer;
  buffer.grow(100000, 0);
  fill(buffer.data(), 0, 100000);
  buffer.discard(0, 100000);
  EXPECT_TRUE(holdsPattern(buffer.data(), 100000));
}

}  // namespace
}  // namespace strandel
