// ByteSource: anything bytes can be read from.
#pragma once

#include <cstddef>

#include "base/error.h"

namespace strandel {

struct ReadResult {
  size_t count = 0;
  // Empty, or a failure that applies after the `count` bytes. Zero bytes
  // with end of input mean the source is exhausted; it says so again on
  // every later read.
  Error error;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to `size` of the next bytes into `destination`.
  virtual ReadResult read(char* destination, size_t size) = 0;
};

}  // namespace strandel
