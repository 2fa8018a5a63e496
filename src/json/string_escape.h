// Strings in records: quoted, with every byte below 0x20, the quotation
// mark, the backslash, "<", ">", "&", U+2028 and U+2029 escaped, and every
// byte that does not begin well-formed UTF-8 replaced by \ufffd.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace strandel::json {

// The room writeQuotedString needs for `size` bytes: six output bytes per
// input byte at most, the quotation marks, and slack for whole-block stores.
constexpr size_t quotedStringRoom(size_t size) { return 6 * size + 2 + 16; }

// Writes `bytes` as a quoted, escaped JSON string at `out`, which has room
// for quotedStringRoom(bytes.size()) bytes; returns the end of the text.
char* writeQuotedString(char* out, std::string_view bytes);
// The same, when the memory from `bytes` up to `readable` may be loaded:
// at least 16 bytes past their end make short strings one block.
char* writeQuotedString(char* out, std::string_view bytes, const char* readable);
// The same for bytes known to be well-formed UTF-8, as every string that
// buildValue makes: of the multi-byte characters only U+2028 and U+2029
// need a look.
char* writeQuotedUtf8(char* out, std::string_view bytes, const char* readable);

// Appends `bytes` as a quoted, escaped JSON string.
void appendQuotedString(std::string& out, std::string_view bytes);

}  // namespace strandel::json
