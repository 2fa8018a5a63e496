// Realistic JSON inputs for the benchmarks, made from a fixed seed so that
// every run measures the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace strandel::bench {

// Records of a service: about 400 bytes each, keys not in byte order,
// nested objects, short strings (some non-ASCII), integers, short decimals.
std::vector<std::string> makeRecords(size_t count);

// Small records of 20 to 30 bytes, as in a JSON Lines event stream.
std::vector<std::string> makeSmallRecords(size_t count);

// Number literals of one kind.
enum class NumberKind {
  SmallInteger,   // 0 to 99999, some negative
  ShortDecimal,   // two to six decimals: 28.073, -51.052708
  FullPrecision,  // 17 significant digits, as doubles print when they must
  Exponent,       // 1.5e-7, 3.6542e+26, 123e-9
};
std::vector<std::string> makeNumbers(size_t count, NumberKind kind);

// String literal bodies with HTML-sensitive characters, escapes and
// multi-byte UTF-8 mixed into text, 20 to 200 bytes each.
std::vector<std::string> makeStringBodies(size_t count);

// String literals of 100 to 2000 bytes, quotation marks included, as in
// text written for the web: words with "<", ">", "&", quotation marks,
// backslashes and control characters escaped as JSON writers do, many
// non-ASCII, U+2028 and U+2029 raw; and one word in seven an escape such
// as \u00e9, \ud83d\ude00, \/ or \u003c.
std::vector<std::string> makeLongStringLiterals(size_t count);

// The texts joined as the elements of one JSON array, one per line.
std::string asArray(const std::vector<std::string>& elements);

// The total size of the texts.
size_t totalSize(const std::vector<std::string>& texts);

}  // namespace strandel::bench
