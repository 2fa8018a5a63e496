// readNumber: the number literals of accepted JSON text to the nearest double.
#pragma once

#include <cmath>

namespace strandel::json {

struct NumberRead {
  const char* end;  // just after the literal
  // The nearest double: infinite when the literal is too large for a
  // double, and a zero of its sign when it is too small.
  double value;

  bool inRange() const { return std::isfinite(value); }
};

// Reads the number literal that starts at `p` (a minus sign or a digit) in
// accepted text ending at `end`. Memory up to `readable` (at least `end`)
// may be loaded, though only bytes before `end` are part of the literal.
// The value is the double nearest to the literal's decimal value, ties to
// the even significand. Exponent digits count only while the exponent is
// below 10000, so a longer exponent acts as one from 10000 to 99999.
[[nodiscard]] NumberRead readNumber(const char* p, const char* end, const char* readable);

}  // namespace strandel::json
