// Strings in records: quoted, with every byte below 0x20, the quotation
// mark, the backslash, "<", ">", "&", U+2028 and U+2029 escaped, and every
// byte that does not begin well-formed UTF-8 replaced by \ufffd.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace strandel::json {

// Appends `bytes` as a quoted, escaped JSON string.
void appendQuotedString(std::string& out, std::string_view bytes);

// The length of the well-formed UTF-8 sequence that starts at `bytes[0]`
// (a byte of 0x80 or above), or 0 when none starts there.
size_t wellFormedSequenceLength(const unsigned char* bytes, size_t available);

}  // namespace strandel::json
