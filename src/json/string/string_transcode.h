// String literal bodies straight to their record text: the text that
// unescaping a body and then writing its bytes as a quoted string gives,
// in one pass.
#pragma once

#include <cstddef>

#include "json/simd/cpu_features.h"

namespace strandel::json {

// The room transcodeStringUntilQuote needs for a body in text of `size`
// bytes: six output bytes per input byte at most ("<" becomes \u003c; no
// escape, raw U+2028 or ill-formed byte grows more), the quotation marks,
// and slack for whole-block stores.
constexpr size_t transcodedStringRoom(size_t size) { return 6 * size + 2 + 16; }

// Reads the body of a string literal that starts at `body`, in text ending
// at `end` that nothing needs to have checked, and writes at `out` its
// record text: a quotation mark, the body's unescaped bytes as
// writeQuotedString escapes them, a quotation mark. Stops as
// unescapeStringUntilQuote does: *close is set to the closing quotation
// mark; to `end` when the text ends first (also inside an escape); to
// nullptr at a control byte or an escape that JSON does not have. Only
// when the quotation mark was found is the text written whole. `out` has
// room for transcodedStringRoom(end - body) bytes. Returns the number of
// bytes written.
// Runs the loop of the best level the CPU has.
size_t transcodeStringUntilQuote(const char* body, const char* end, char* out, const char** close);

// The same with the loop of `level`, or of the best one the CPU has when
// that is lower: every level gives the same text, and tests check each.
size_t transcodeStringUntilQuote(const char* body, const char* end, char* out, const char** close,
                                 cpu::SimdLevel level);

}  // namespace strandel::json
