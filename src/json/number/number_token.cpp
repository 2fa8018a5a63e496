// The number token's ways for the rare literals: near the end of the text,
// runs of digits of any length, and no more than the text itself loaded
// near the end of memory.
#include "json/number/number_token.h"

#include <algorithm>
#include <cstddef>

namespace strandel::json::number_token {

namespace {

// The first byte at or after s (up to `end`) that is no digit; a word at a
// time while eight bytes can be loaded.
const char* skipDigits(const char* s, const char* end, const char* readable) {
  while (readable - s >= 8 && s < end) {
    const unsigned count = leadingDigits(loadWord(s));
    s += count;
    if (count < 8) return s < end ? s : end;
  }
  if (s > end) return end;
  while (s < end && isDigit(static_cast<uint8_t>(*s))) ++s;
  return s;
}

// The value of the digits from `first` up to `end`, a point among them
// passed over: at most 20, which the caller has counted.
uint64_t digitsValue(const char* first, const char* end) {
  uint64_t value = 0;
  for (const char* d = first; d < end; ++d) {
    if (*d != '.') value = value * 10 + static_cast<uint64_t>(*d - '0');
  }
  return value;
}

}  // namespace

NumberToken scanCarefully(const char* p, const char* end, const char* readable) {
  const char* s = p + (*p == '-');
  const char* const first = s;  // the integer part's first digit
  if (s == end || !isDigit(static_cast<uint8_t>(*s))) return {p + 1, false, false};
  s = *s == '0' ? s + 1 : skipDigits(s, end, readable);
  const size_t integer = static_cast<size_t>(s - first);
  bool asWritten = integer <= 15;
  bool readToTell = false;  // as in scanBlock
  size_t fractionCount = 0;
  if (s < end && *s == '.') {
    const char* const fraction = ++s;
    s = skipDigits(s, end, readable);
    if (s == fraction) return {s, false, false};
    fractionCount = static_cast<size_t>(s - fraction);
    bool laidOut = s[-1] != '0';
    size_t significant = integer + fractionCount;
    if (*first == '0') {
      const char* lead = fraction;
      while (lead < s && *lead == '0') ++lead;
      const size_t zeros = static_cast<size_t>(lead - fraction);
      laidOut = laidOut && zeros <= 5;
      significant = fractionCount - zeros;
    }
    asWritten = laidOut && significant <= 15;
    readToTell = laidOut && significant - 16 < 2;
  }
  if (s < end && (*s == 'e' || *s == 'E')) {
    const bool lowerCase = *s == 'e';
    ++s;
    const bool sign = s < end && (*s == '+' || *s == '-');
    s += sign;
    const char* const exponent = s;
    s = skipDigits(s, end, readable);
    if (s == exponent) return {s, false, false};
    const auto count = static_cast<unsigned>(std::min<ptrdiff_t>(s - exponent, 4));
    const bool exponentLaidOut = integer == 1 && *first != '0' && lowerCase && sign &&
                                 exponentAsWritten(exponent, count, exponent[-1] == '-');
    NumberToken token{s, true, asWritten && exponentLaidOut};
    if (readToTell && exponentLaidOut) {
      // The digits before "e" and the sign.
      tellExponentLiteral(digitsValue(first, exponent - 2),
                          static_cast<unsigned>(fractionCount), exponent, count, &token);
    }
    return token;
  }
  NumberToken token{s, true, asWritten};
  // At most 20 digits, integer and fraction together, as the quick way
  // takes them.
  if (readToTell && integer + fractionCount <= 20) {
    tellLongLiteral(digitsValue(first, s), static_cast<unsigned>(fractionCount), s - 1, &token);
  }
  return token;
}

NumberToken scanNearEnd(const char* p, const char* end, const char* readable) {
#if defined(STRANDEL_SSE2_PATHS)
  const char* const s = p + (*p == '-');
  if (readable - s >= 32) {
    // Fewer than 32 bytes of text: the bits from `end` on are cleared.
    const uint32_t digits = digitBits(s) & ((uint32_t{1} << (end - s)) - 1);
    return scanBlock<false>(p, s, digits, end, readable);
  }
#endif
  return scanCarefully(p, end, readable);
}

}  // namespace strandel::json::number_token
