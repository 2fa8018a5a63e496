// Strings added to a value built by hand, for tests.
#pragma once

#include <cstring>
#include <string_view>

#include "json/keys/key_order.h"
#include "json/build/value_builder.h"

namespace strandel::json {

// Adds a string with the bytes `bytes`, which must be well-formed UTF-8 (as
// every string of a value built from text is).
inline void addString(ValueBuilder& builder, std::string_view bytes) {
  char* space = builder.stringSpace(bytes.size());
  if (!bytes.empty()) std::memcpy(space, bytes.data(), bytes.size());
  builder.commitString(space, bytes.size());
}

// Adds the key of an object's next member, as the parser does: its string,
// and its record for ordering the members.
inline void addKey(ValueBuilder& builder, std::string_view bytes) {
  const size_t keyWord = builder.nextWord();
  addString(builder, bytes);
  builder.addKeyRecord(keyPrefix(bytes.data(), bytes.size(), bytes.data() + bytes.size()),
                       keyWord);
}

}  // namespace strandel::json
