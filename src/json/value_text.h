// The compact text of a value, written with an explicit stack instead of
// recursion so that values nested any depth cannot exhaust the thread stack.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "json/value.h"

namespace strandel::json {

class ValueTextWriter {
 public:
  // Appends the compact text of `value` (no line feed).
  void append(std::string& out, JsonValue value);

 private:
  // One container being written, and where its walk stands.
  struct OpenContainer {
    JsonValue container;
    JsonValue nextElement;  // arrays: the element after the one being written
    size_t nextIndex;       // index of the next element or member to write
  };
  // Kept between values so its capacity is reused.
  std::vector<OpenContainer> open_;
};

}  // namespace strandel::json
