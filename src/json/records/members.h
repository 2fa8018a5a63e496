// The members of an object in the quick lane: found in text order, put in
// key order and written out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/keys/key_memory.h"
#include "json/keys/key_order.h"
#include "json/records/verbatim_text.h"

namespace strandel::json {

// The most members an object may have to take the quick lane: a shape
// holds the keys of any object it takes.
inline constexpr size_t kMaxFlatMembers = KeyShape::kMaxMembers;

namespace lane {

// The record text of a value: its own bytes in the input, or bytes built
// in the lane's scratch.
struct Text {
  const char* at;
  size_t size;
};

// One member: its key (written as it stands) and its value's record text.
struct Member {
  const char* key;  // from its opening quotation mark
  Text value;
  size_t keySize;  // with both quotation marks: a key may be of any size
};

// The members of an object in the order found.
struct Members {
  Member at[kMaxFlatMembers];
  // Each member's key record: its key's prefix (keyPrefix) and its place
  // in `at`, taken as its key is parsed, for ordering the members.
  KeyRecord keys[kMaxFlatMembers + 1];
  size_t count;
  bool ordered;  // in key order, none repeated (inKeyOrder), once the object is closed
};

// Whether each key's prefix is above the one before: the keys are then in
// key order and none is repeated (keys in the lane hold no zero byte, so a
// prefix below another is a key below it). Looked at once the object is
// closed rather than as each key comes: most objects out of order show it
// within their first few keys.
inline bool inKeyOrder(const Members& found) {
  for (size_t i = 1; i < found.count; ++i) {
    if (found.keys[i].prefix <= found.keys[i - 1].prefix) return false;
  }
  return true;
}

// Writes the record text of member `m` and its comma; returns its end.
[[gnu::always_inline]] inline char* writeMember(char* o, const Member& m) {
  if (m.value.at == m.key + m.keySize + 1) {
    // The key, its colon and the value stand together in the input.
    o = copyMemberBlocks(o, m.key, m.keySize + 1 + m.value.size);
  } else {
    o = copyMemberBlocks(o, m.key, m.keySize);
    *o++ = ':';
    o = copyMemberBlocks(o, m.value.at, m.value.size);
  }
  *o++ = ',';
  return o;
}

// Writes the record text of the members of `found`, in the order of the
// places in `order` (nullptr: as found); returns its end. Up to
// kMemberCopiedPast bytes after it are written over.
inline char* writeMembers(char* o, const Members& found, const uint8_t* order) {
  *o++ = '{';
  // One loop for each, so that no member asks which. The count is read
  // once: the bytes written might be it, as far as the compiler knows.
  const size_t count = found.count;
  if (order != nullptr) {
    for (size_t i = 0; i < count; ++i) o = writeMember(o, found.at[order[i]]);
  } else {
    for (size_t i = 0; i < count; ++i) o = writeMember(o, found.at[i]);
  }
  if (count > 0) --o;
  *o++ = '}';
  return o;
}

// The bytes of the key of the member at `place` of a Members.
inline std::string_view flatKey(const void* found, uint64_t place) {
  const Member& m = static_cast<const Members*>(found)->at[place];
  return {m.key + 1, m.keySize - 2};
}

// The places of the members of `found` in key order, into `sorted`; false
// when a key is repeated (the last one must win, which the general path
// does).
inline bool orderMembers(const Members& found, uint8_t* sorted) {
  static_assert(kMaxFlatMembers <= kRankedKeys);
  return rankKeys(found.keys, found.count, sorted, {&flatKey, &found}) == found.count;
}

}  // namespace lane
}  // namespace strandel::json
