// MemorySource: a byte source over bytes already in memory, for tests,
// fuzzers and benchmarks that convert text without a file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/byte_source.h"

namespace strandel {

// The bytes are not copied and must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  ReadResult read(char* destination, size_t size) override {
    if (position_ == bytes_.size()) return {0, Error::eof()};
    size_t n = std::min(size, bytes_.size() - position_);
    std::memcpy(destination, bytes_.data() + position_, n);
    position_ += n;
    return {n, Error()};
  }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

}  // namespace strandel
