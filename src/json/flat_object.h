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

#include "json/key_cache.h"
#include "json/value_text.h"

namespace strandel::json {

// The most members an object may have to take the quick lane.
inline constexpr size_t kMaxFlatMembers = 32;

// Short keys and key sequences met before, so that a key met again needs no
// look at each of its bytes. What it holds changes only the speed of the
// lane, never its result. Keep one for a stream of objects.
struct FlatKeyCache {
  struct Entry {
    uint64_t word = 1;     // the body and the closing quotation mark, as loadWord gives them
    uint64_t mask = 0;     // the bytes of `word` that count; with none it matches nothing
    uint32_t keySize = 0;  // with both quotation marks
  };
  Entry entries[16];  // by the low bits of the first byte after the opening quotation mark

  // The keys of an object met before, in text order, each with the byte in
  // front of it (the opening brace or a comma) and the colon after it, and
  // the order that sorts them: an object whose members start with the same
  // heads, with no white space, needs no look at each key and no sort.
  struct Shape {
    struct Head {
      uint64_t words[2];  // 16 bytes as loadWord gives them
      uint64_t masks[2];  // the bytes of `words` that count
    };
    Head heads[kMaxFlatMembers];
    uint8_t headSizes[kMaxFlatMembers];
    uint8_t order[kMaxFlatMembers];  // text places in key order
    uint8_t count = 0;               // none kept
    bool ordered = false;            // the keys come in key order
  };
  Shape shapes[8];  // by the low bits of the first byte of the first key
  // Keys with their colon, for objects whose key sequences vary.
  KeyCache withColons;
};

// When [begin, end) starts with an object, with nothing in front, that the
// lane takes, appends its compact text to `out` and returns the byte after
// its closing brace. The lane takes objects of at most kMaxFlatMembers
// members whose keys are distinct and written as they stand (printable
// ASCII but '"', '\\', '<', '>' and '&'), and whose values are strings,
// numbers in the range of a double, true, false, null, and arrays (of at
// most 64 elements) and objects of the same kind, nested at most 8 deep,
// with the record text of each nested one at most 16 KiB. Otherwise
// returns nullptr, and `out` may hold bytes that are to be discarded. The kFlatObjectPadding
// bytes after `end` must be readable (they are loaded, never used), so
// that short pieces are looked at and copied in whole blocks.
inline constexpr size_t kFlatObjectPadding = 32;
const char* writeFlatObject(const char* begin, const char* end, FlatKeyCache& keys,
                            TextBuffer& out);

}  // namespace strandel::json
