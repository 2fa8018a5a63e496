// Strings added to a value built by hand, for tests.
#pragma once

#include <cstring>
#include <string_view>

#include "json/value_builder.h"

namespace strandel::json {

// Adds a string with the bytes `bytes`, which must be well-formed UTF-8 (as
// every string of a value built from text is).
inline void addString(ValueBuilder& builder, std::string_view bytes) {
  char* space = builder.stringSpace(bytes.size());
  if (!bytes.empty()) std::memcpy(space, bytes.data(), bytes.size());
  builder.commitString(space, bytes.size());
}

}  // namespace strandel::json
