// A byte buffer that grows without initialising its new bytes.
#include "base/growable_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace strandel {

namespace {
// From this size on a buffer is mapped by itself, so that growing it
// further copies nothing: the copy is made once, when it leaves the heap,
// and is small.
constexpr size_t kMapThreshold = size_t{1} << 17;
// From this size on a mapped buffer that may have huge pages asks for them:
// a smaller one would be held whole in one 2 MiB page it mostly does not use.
constexpr size_t kHugePagesFrom = size_t{1} << 20;
// Mapped sizes are whole huge pages, and mappings start on one.
constexpr size_t kHugePage = GrowableBuffer::kMappedPage;

// Linux moves a mapping's pages to a larger one without copying them
// (mremap) and takes advice on huge pages. Elsewhere, and in builds
// configured with STRANDEL_PORTABLE_ONLY (so that the tests run this code
// too), a larger buffer is a fresh mapping the bytes are copied into, and
// no advice is given.
#if defined(MREMAP_MAYMOVE) && !STRANDEL_PORTABLE_ONLY
#define STRANDEL_REMAP 1
#endif
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE) && !STRANDEL_PORTABLE_ONLY
#define STRANDEL_HUGE_PAGE_ADVICE 1
#endif
// A mapping that reserves no memory up front is Linux's flag too (and
// some other systems'); elsewhere a mapping is made as the system makes it.
#if defined(MAP_NORESERVE) && !STRANDEL_PORTABLE_ONLY
constexpr int kNoReserve = MAP_NORESERVE;
#else
constexpr int kNoReserve = 0;
#endif

size_t roundUp(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

void adviseHugePages([[maybe_unused]] void* start, [[maybe_unused]] size_t size) {
#if defined(STRANDEL_HUGE_PAGE_ADVICE)
  ::madvise(start, size, MADV_HUGEPAGE);  // only advice: failure costs speed, nothing else
#endif
}

// A fresh mapping of `size` bytes (a multiple of kHugePage) that starts on a
// huge-page boundary, or nullptr.
//
// Writers ask for the room of the worst case before they write (a string
// may become six times as long when escaped), and use a fraction of it:
// only the pages they write take memory. The mapping reserves no memory
// up front (kNoReserve), so asking for such room is not refused by a
// system that counts what mappings could take (the usual heuristic
// refuses one mapping larger than all memory: room for a string of 4 GiB
// is 24 GiB) when what is written fits. Where the system keeps strict
// count, it is counted all the same, and refused when it cannot be given.
char* mapAligned(size_t size, bool hugePages) {
  void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | kNoReserve, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = roundUp(start, kHugePage);
  if (aligned > start) ::munmap(raw, aligned - start);
  uintptr_t tail = aligned + size;
  uintptr_t rawEnd = start + size + kHugePage;
  if (rawEnd > tail) ::munmap(reinterpret_cast<void*>(tail), rawEnd - tail);
  if (hugePages) {
    adviseHugePages(reinterpret_cast<void*>(aligned), size);
  } else {
#if defined(STRANDEL_HUGE_PAGE_ADVICE)
    // Also where the system gives huge pages unasked; growing keeps it.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_NOHUGEPAGE);
#endif
  }
  return reinterpret_cast<char*>(aligned);
}
}  // namespace

GrowableBuffer::~GrowableBuffer() { release(); }

void GrowableBuffer::release() {
  if (mapped_) {
    ::munmap(data_, capacity_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  capacity_ = 0;
  mapped_ = false;
}

void GrowableBuffer::discard(size_t from, size_t to) {
  if (!mapped_) return;
  // Whole huge pages only: a part of one would split it and free little.
  const size_t first = roundUp(from, kHugePage);
  const size_t end = std::min(to, capacity_) / kHugePage * kHugePage;
  if (first >= end) return;
  // Only advice: should it fail, the memory stays in use and nothing else
  // changes. Linux frees the pages at once; other systems may keep them.
  ::madvise(data_ + first, end - first, MADV_DONTNEED);
}

void GrowableBuffer::grow(size_t needed, size_t keep) {
  if (needed <= capacity_) return;
  size_t size = std::max(needed, 2 * capacity_);
  if (size < kMapThreshold) {
    void* bigger = std::realloc(data_, size);
    if (bigger == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(bigger);
    capacity_ = size;
    return;
  }
  const bool hugePages = hugePages_ && size >= kHugePagesFrom;
  size = roundUp(size, kHugePage);
#if defined(STRANDEL_REMAP)
  if (mapped_) {
    // The kernel moves the pages; no byte is copied.
    void* moved = ::mremap(data_, capacity_, size, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(moved);
    capacity_ = size;
    if (hugePages) adviseHugePages(data_, size);
    return;
  }
#endif
  char* mapped = mapAligned(size, hugePages);
  if (mapped == nullptr) throw std::bad_alloc();
  if (keep > 0) std::memcpy(mapped, data_, std::min(keep, capacity_));
  release();
  data_ = mapped;
  capacity_ = size;
  mapped_ = true;
}

}  // namespace strandel
