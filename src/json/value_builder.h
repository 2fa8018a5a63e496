// buildValue: turns the complete text of one value, already accepted by the
// SyntaxScanner, into a JsonValue.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace strandel::json {

// Builds the value of `text` into `doc` (cleared first). `text` is exactly one
// accepted value, possibly with white space in front. Strings that need no
// rewriting point into `text`, which must outlive the use of `doc`. Fails only
// with the range error of the first number in text order that is too large
// for a double; the document then holds nothing usable. When the memory
// after `text` may be loaded for `readablePastEnd` bytes, scans near its end
// and the writing of its strings can look at whole blocks.
Error buildValue(std::string_view text, JsonDocument& doc, size_t readablePastEnd = 0);

// The bytes between the quotation marks of an accepted string literal,
// unescaped to well-formed UTF-8 into `out`, which has room for
// 3 * escaped.size() bytes. Returns the number of bytes written.
size_t unescapeString(std::string_view escaped, char* out);

// The same for the body of a literal that starts at `body` inside accepted
// text ending at `end`: unescapes up to the closing quotation mark, which
// *close is set to. `out` has room for 3 * (end - body) bytes.
size_t unescapeStringUntilQuote(const char* body, const char* end, char* out, const char** close);

}  // namespace strandel::json
