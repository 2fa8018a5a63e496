// GrowableBuffer: raw memory that grows without limit and keeps its
// capacity for reuse.
//
// Small buffers come from the heap. Larger ones are mapped directly:
// growing them remaps pages instead of copying bytes, and from 1 MiB on they
// ask for huge pages, since faulting in fresh memory 4 KiB at a time is what
// a huge value costs most; mappings reserve no memory up front, so room
// asked for the worst case costs only the pages written. A buffer is never
// shrunk while it lives, so a stream of small values
// keeps touching the same warm memory; but the pages of a large one that
// will not be read again can be given back (discard).
#pragma once

#include <cstddef>
#include <utility>

namespace strandel {

class GrowableBuffer {
 public:
  GrowableBuffer() = default;
  // A buffer that asks for no huge pages: one that is filled once and read
  // once, whose pages cost little to fault in, while a huge page at the
  // end where its filling stops would hold up to 2 MiB that are never used.
  struct SmallPages {};
  explicit GrowableBuffer(SmallPages) : hugePages_(false) {}
  ~GrowableBuffer();
  GrowableBuffer(const GrowableBuffer&) = delete;
  GrowableBuffer& operator=(const GrowableBuffer&) = delete;

  char* data() const { return data_; }
  size_t capacity() const { return capacity_; }

  // Makes the capacity at least `needed` (and at least twice the old one),
  // keeping the first `keep` bytes. Throws std::bad_alloc when memory runs
  // out, like the standard containers.
  void grow(size_t needed, size_t keep);

  // The pages of a mapped buffer, which starts on one.
  static constexpr size_t kMappedPage = size_t{2} << 20;

  // Gives back the memory of the whole kMappedPage pages within bytes
  // [from, to) of a mapped buffer, keeping its capacity: their bytes are not
  // kept (fresh pages come back when they are written again). Small
  // buffers, which live on the heap, keep everything. For a buffer whose
  // front has been used up while the rest is still in use.
  void discard(size_t from, size_t to);

  // Gives all memory back.
  void release();

  // Trades memory (and the kind of pages asked for) with `other`.
  void swap(GrowableBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
    std::swap(mapped_, other.mapped_);
    std::swap(hugePages_, other.hugePages_);
  }

 private:
  char* data_ = nullptr;
  size_t capacity_ = 0;
  bool mapped_ = false;
  bool hugePages_ = true;
};

}  // namespace strandel
