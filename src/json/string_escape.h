// Strings in records: quoted, with every byte below 0x20, the quotation
// mark, the backslash, "<", ">", "&", U+2028 and U+2029 escaped.
#pragma once

#include <cstddef>
#include <string_view>

namespace strandel::json {

// The room writeQuotedString needs for `size` bytes: six output bytes per
// input byte at most, the quotation marks, and slack for whole-block stores.
constexpr size_t quotedStringRoom(size_t size) { return 6 * size + 2 + 16; }

// Writes `bytes`, well-formed UTF-8 (as every string of a built value), as
// a quoted, escaped JSON string at `out`, which has room for
// quotedStringRoom(bytes.size()) bytes; returns the end of the text. The
// memory from `bytes` up to `readable` (at least their end) may be loaded:
// 16 bytes past their end make short strings one block.
char* writeQuotedString(char* out, std::string_view bytes, const char* readable);

}  // namespace strandel::json
