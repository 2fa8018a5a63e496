// String literal bodies to well-formed UTF-8: escapes are resolved, and
// every byte at which no well-formed UTF-8 sequence begins becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string_view>

namespace strandel::json {

// The bytes between the quotation marks of an accepted string literal,
// unescaped to well-formed UTF-8 into `out`, which has room for
// 3 * escaped.size() bytes. Returns the number of bytes written.
size_t unescapeString(std::string_view escaped, char* out);

// The same for the body of a literal that starts at `body` in text ending
// at `end`, which nothing needs to have checked: unescapes up to the
// closing quotation mark, which *close is set to. When the text ends first
// (also inside an escape) *close is `end`; at a control byte or an escape
// that JSON does not have it is nullptr, and what was written is of no
// use. `out` has room for 3 * (end - body) bytes.
size_t unescapeStringUntilQuote(const char* body, const char* end, char* out, const char** close);

}  // namespace strandel::json
