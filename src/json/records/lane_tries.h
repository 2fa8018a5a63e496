// Whether to try the quick lane for records on the next object.
#pragma once

#include <cstdint>

namespace strandel::json {

// After several objects in a row that the lane could not take, it is tried
// for one in 32 only, since a stream mostly holds values of one kind and a
// failed try costs.
class LaneTries {
 public:
  bool open() { return misses_ < 4 || (++misses_ & 31) == 0; }
  void took() { misses_ = 0; }
  void missed() { ++misses_; }

 private:
  uint32_t misses_ = 0;  // objects in a row the lane did not take
};

}  // namespace strandel::json
