// TextBuffer: bytes being written, in memory that grows and is kept.
#pragma once

#include <cstddef>

#include "base/growable_buffer.h"

namespace strandel {

// Bytes being written; the capacity is kept from one use to the next.
class TextBuffer {
 public:
  char* data() const { return buffer_.data(); }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // The end of the bytes, with room for at least `room` more after it.
  char* reserve(size_t room) {
    if (buffer_.capacity() - size_ < room) buffer_.grow(size_ + room, size_);
    return buffer_.data() + size_;
  }
  char* limit() const { return buffer_.data() + buffer_.capacity(); }
  // Takes the bytes up to `end` as written.
  void commit(const char* end) { size_ = static_cast<size_t>(end - buffer_.data()); }
  // Trades memory with `other`: the bytes are then the first `size` of
  // what `other` held, and `other` holds this buffer's memory. Trading
  // back (with the size of what `other` held before) undoes it; in
  // between, whatever is written here stays in that memory.
  void trade(GrowableBuffer& other, size_t size) {
    buffer_.swap(other);
    size_ = size;
  }

 private:
  GrowableBuffer buffer_;
  size_t size_ = 0;
};

}  // namespace strandel
