// The text of a number in a record: the shortest decimal digits that read
// back as the same double, laid out plainly between 1e-6 and 1e21 and with
// an exponent ("1e+21", "1.5e-7") outside that range.
#pragma once

#include <cstddef>

namespace strandel::json {

// Room for the longest number text, sign and exponent included, and for
// the whole blocks that lay it out.
inline constexpr size_t kNumberTextCapacity = 48;

// Writes the text of `value` into `buffer` (at least kNumberTextCapacity
// bytes) and returns its length. Values read from JSON are always finite; a
// non-finite value has no JSON text and is written as "null".
size_t formatNumber(double value, char* buffer);

// The same text by the exact search alone, which formatNumber keeps for the
// doubles that its quick ways do not take; for checking it on any double.
size_t formatNumberExactly(double value, char* buffer);

}  // namespace strandel::json
