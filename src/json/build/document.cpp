// The document that holds one built value.
#include "json/build/document.h"

#include <cstring>

namespace strandel::json {

JsonValue JsonDocument::root() const { return JsonValue(this, 0); }

std::string_view JsonDocument::arenaString(uint64_t offset) const {
  const char* at = strings_.data() + offset;
  uint64_t size;
  std::memcpy(&size, at, sizeof size);
  return {at + sizeof size, size};
}

}  // namespace strandel::json
