// The quick lane for records: objects of compact text. Most records are
// objects whose keys, and most of whose values, are already written
// exactly as they will be printed. Their compact text is then those same
// bytes, members put in key order, with the few values that are not (a
// string to escape, a number to rewrite, a nested container with its own
// members to order) written in between; it needs neither a syntax pass
// nor a document. In JSON Lines of short records the work per record, not
// per byte, sets the pace: a known key sequence is matched whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text_buffer.h"
#include "json/keys/key_memory.h"
#include "json/records/members.h"
#include "json/records/shapes.h"

namespace strandel::json {

// The deepest nesting the lane takes: the object itself is at depth 1.
// Containers nested deeper are left to the general path.
inline constexpr unsigned kMaxFlatDepth = 8;

// When [begin, end) starts with an object, with nothing in front, that the
// lane takes, appends its compact text to `out` and returns the byte after
// its closing brace. The lane takes objects of at most kMaxFlatMembers
// members whose keys are distinct and written as they stand (printable
// ASCII but '"', '\\', '<', '>' and '&'), and whose values are strings,
// numbers in the range of a double, true, false, null, and arrays (of at
// most 64 elements) and objects of the same kind, nested at most 8 deep,
// whose record texts fit 16 KiB of scratch (a nested object asks room for
// its own bytes and what its values took of the scratch). Otherwise
// returns nullptr, and `out` may hold bytes that are to be discarded. The
// kFlatObjectPadding bytes after `end` must be readable (they are loaded,
// never used), so that short pieces are looked at and copied in whole
// blocks.
inline constexpr size_t kFlatObjectPadding = 32;

// The same for an object at `begin` whose key sequence is not `shape`, the
// shape kept for it in `keys`: walked, and its heads kept in `shape` when it
// is one that a known sequence may stand for.
const char* writeWalkedObject(const char* begin, const char* end, KeyMemory& keys, KeyShape& shape,
                              TextBuffer& out);

// Inline, so that a loop over JSON Lines of short records of a known key
// sequence makes no call for each.
[[gnu::always_inline]] inline const char* writeFlatObject(const char* begin, const char* end,
                                                          KeyMemory& keys, TextBuffer& out) {
  if (begin == end || *begin != '{') return nullptr;
  KeyShape& shape = keys.shapeFor(begin);
  if (shape.count != 0) {
    const char* after = lane::writeShaped(begin, end, lane::VerbatimStrings(), shape, out);
    if (after != nullptr) return after;
  }
  return writeWalkedObject(begin, end, keys, shape, out);
}

}  // namespace strandel::json
