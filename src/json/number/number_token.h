// The number token in one pass: where a number literal ends, whether its
// bytes follow the number grammar, and whether it is already the text the
// number writer would print for it, so that its bytes can be kept as they
// stand instead of being read into a double and written again; else how
// many digits each of its parts has, so that the reader need not look for
// them again.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "json/grammar/byte_classes.h"
#include "json/number/nearest_double.h"
#include "json/number/number_digits.h"
#include "json/number/number_text.h"

namespace strandel::json {

struct NumberToken {
  const char* end;  // just after the literal's last byte (the first byte that cannot continue it)
  bool wellFormed;  // the bytes from p to end follow the number grammar
  bool asWritten;   // wellFormed, and the literal is exactly its output text
  // The shape of a well-formed literal whose digits all lie in one block of
  // 32 loadable bytes from its first digit on, so that the reader need not
  // walk them again: the counts of digits before the point, after it and
  // in the exponent (the exponent's digits end at `end`). 0 integer digits
  // when the scan did not take the literal in as one block, and for a
  // literal the scan read to tell (its double, where it was read, goes to
  // the caller instead; the reader walks the few others again).
  uint8_t integerDigits = 0;
  uint8_t fractionDigits = 0;
  uint8_t exponentDigits = 0;
  // Of a literal not as written, the bytes at its end that its output text
  // leaves out, when the rest is that text: 1 for a plain literal of 16
  // or 17 significant digits whose shortest digits are its own but the
  // last (a fraction digit), or those with the new last digit one higher
  // (`raised`); else 0.
  uint8_t dropped = 0;
  bool raised = false;
};
// Two words, returned in registers: the ways kept out of line hand their
// token back without a trip through memory, and the inlined one keeps its
// fields in registers.
static_assert(sizeof(NumberToken) == 16);

// The literal at `p` (a minus sign or a digit) in text that ends at `end`;
// memory up to `readable` (at least `end`) may be loaded, nothing before p.
//
// A literal ends where the grammar stops taking bytes, so the byte at
// `end` can still be a digit after a lone "0" ("01" is the literal "0"), a
// sign ("1-"), a second point ("1.5.") or the like; whoever reads on
// decides about it. A literal that breaks the grammar (no digit after "-",
// after "." or in the exponent) is not well formed; `end` is then the byte
// where it breaks, or the end of the text, and always after p.
//
// `asWritten` (the literal is exactly its output text) is a sufficient
// condition, never a guess; so is `dropped` (the literal but its last byte,
// its last digit then one higher when `raised`, is). The literal has at
// most 15 significant digits (zeros in front of a number below 1 do not
// count), or 16 or 17 with a fraction (below), and no "0" at the end of a
// fraction, and it is laid out as the writer lays out its value:
// - plainly: no exponent and, below 1, at most five zeros after the point
//   (0 and -0 included), so from 1e-6 up to its at most 15 integer digits;
// - or with an exponent: one digit from 1 to 9 before the point, a
//   lower-case "e", a sign, and 7 to 307 after "-" or 21 to 307 after "+"
//   without zeros in front, so below 1e-6 or from 1e21 up, and among the
//   normal doubles.
// Among the normal doubles, a decimal of at most 15 significant digits is
// the only one of so few digits that reads as its double (10^15 < 2^52:
// doubles are closer together than those decimals), so its digits are that
// double's shortest ones, and the double is on the same side of 1e-6 and
// 1e21 as the decimal: the writer gives back the literal as it stands.
// A literal of 16 or 17 significant digits laid out so, with a fraction
// and at most 20 digits in all, is read to tell: asWritten when
// its digits are its double's shortest ones, the nearest of those
// (hasShortestDigits), or, for a plain one, when they are but the last
// one, that one a fraction digit after another one, the new last one
// perhaps one higher (shorterDigits). The double is not kept in the
// token: the few literals read to tell that are not as written are read
// again, but where the quick way is inlined it hands the double to its
// caller (scanBlock).
[[nodiscard]] NumberToken scanNumberToken(const char* p, const char* end, const char* readable);

namespace number_token {

// Both ways out of line are rare (a run of 30 digits, the text's last
// literal), and marked so: the walks that inline the quick way then keep
// their registers for it rather than for the calls.

// The same answer a byte (or a word) at a time, for literals whose runs of
// digits do not fit the block the quick way looks at, and for text with
// fewer bytes loadable after it.
[[nodiscard, gnu::cold]] NumberToken scanCarefully(const char* p, const char* end,
                                                   const char* readable);

// The literal at p, when fewer than 32 bytes of text follow its first
// digit (the text's last literal): the quick way with the block cut at
// `end` while 32 bytes can be loaded, else the careful way.
[[nodiscard, gnu::cold]] NumberToken scanNearEnd(const char* p, const char* end,
                                                 const char* readable);

// The value of the `count` (at most three) digits at e.
inline unsigned exponentValue(const char* e, unsigned count) {
  unsigned value = 0;
  for (unsigned i = 0; i < count; ++i) value = value * 10 + static_cast<unsigned>(e[i] - '0');
  return value;
}

// Whether the `count` digits at e, after an exponent mark and a sign
// (`negative` for "-"), are written as the writer writes the exponent of
// a normal double laid out with one: 7 to 307 after "-", 21 to 307 after
// "+", without zeros in front.
inline bool exponentAsWritten(const char* e, unsigned count, bool negative) {
  if (count > 3 || *e == '0') return false;
  const unsigned value = exponentValue(e, count);
  return value <= 307 && value >= (negative ? 7u : 21u);
}

// Below this, 16 significant digits are always their double's shortest
// ones, without reading it: 10^q, their last place, is then more than the
// double's unit in the last place u (which is at most the value over
// 2^52), so the decimals of that place next to the literal, and the
// multiples of 10^(q+1) that shorter decimals are, lie more than 10^q -
// u/2 > u/2 from the double, outside the reals that read as it; and no
// decimal of 16 digits or fewer lies nearer the literal than 10^q.
inline constexpr uint64_t kShortestUnread = uint64_t{1} << 52;

// The literal of 16 or 17 significant digits that make `mantissa`, its
// value mantissa * 10^q (its sign does not matter here), its last digit
// at `last` (no zero) and laid out as the writer lays out numbers: reads
// its double and takes it as written when its digits are the double's
// shortest ones, or takes it so unread below kShortestUnread. False when
// the double was not read, or cannot be told so.
[[gnu::always_inline]] inline bool tellDigits(uint64_t mantissa, int q, const char* last,
                                              nearest_double::Place* place, NumberToken* token) {
  if (mantissa < kShortestUnread) {
    token->asWritten = true;
    return false;
  }
  if (!nearest_double::nearestWithPlace(mantissa, q, place)) return false;
  token->asWritten = hasShortestDigits(*place, static_cast<unsigned>(*last - '0'));
  return true;
}

// The plain literal of 16 or 17 significant digits, its last one at
// `last` (no zero), laid out as the writer lays out numbers, whose
// digits make `mantissa` and `fraction` of them follow the point: reads
// its double, and takes it as written when those digits,
// or all but the last (the new last one perhaps raised), are its
// double's shortest ones. At most 22 fraction digits (five zeros
// in front of 17), so 10^-fraction is in reach; 16 digits are well over
// 2^40. Returns the bits of the double (its magnitude) where it was
// read, else 0.
[[gnu::always_inline]] inline uint64_t tellLongLiteral(uint64_t mantissa, unsigned fraction,
                                                       const char* last, NumberToken* token) {
  nearest_double::Place place;
  if (!tellDigits(mantissa, -static_cast<int>(fraction), last, &place, token)) return 0;
  // A digit before the last one after the point: at least two fraction
  // digits (told by the byte, so that their count need not be kept).
  if (!token->asWritten && last[-1] != '.') {
    const ShorterDigits shorter = shorterDigits(place, static_cast<unsigned>(*last - '0'),
                                                static_cast<unsigned>(last[-1] - '0'));
    token->dropped = shorter != ShorterDigits::kNeither;
    token->raised = shorter == ShorterDigits::kCutAndRaised;
  }
  return place.bits;
}

// The literal of 16 or 17 significant digits, which make `mantissa`,
// laid out with an exponent as the writer lays out numbers (one digit
// before the point, `fraction` after it, the last no zero, then "e", a
// sign and the `count` exponent digits at e, as `exponentAsWritten` takes
// them): reads its double, and takes it as written when
// its digits are the double's shortest ones. Returns the bits of the
// double (its magnitude) where it was read, else 0.
[[gnu::always_inline]] inline uint64_t tellExponentLiteral(uint64_t mantissa, unsigned fraction,
                                                           const char* e, unsigned count,
                                                           NumberToken* token) {
  const auto exponent = static_cast<int>(exponentValue(e, count));
  nearest_double::Place place;
  if (!tellDigits(mantissa, (e[-1] == '-' ? -exponent : exponent) - static_cast<int>(fraction),
                  e - 3, &place, token)) {
    return 0;
  }
  return place.bits;
}

#if defined(STRANDEL_SSE2_PATHS)
// A bit for each digit among the 32 bytes at s. Adding 70 moves '0' to
// '9' to 118 to 127, the only bytes then above 117 as signed bytes: one
// comparison where an unsigned one takes two.
[[gnu::always_inline]] inline uint32_t digitBits(const char* s) {
  using Block = simd::Twice<simd::Native>;
  static_assert(Block::kBytes == 32);
  return static_cast<uint32_t>(Block::load(s).minus(256 - 70).signedAbove(117).bits());
}

// The literal at p whose first digit is at s, from `digits`: the digit
// bits of the 32 bytes at s, none from `end` on. Every run of digits of a
// usual literal is one count of trailing ones; a run that may go on past
// the block goes the careful way. kInside: all 32 bytes lie before `end`,
// so no position in the block needs comparing with it.
//
// Each token is handed to `take`, whose answer is returned: a walk that
// inlines the quick way takes each where it is made, with its fields known
// there, rather than one token merged from all of them. kQuickOnly: a
// literal for the careful way is handed over as a token whose `end` is
// null, for the walk to send there out of line.
//
// With the token, `take` is handed the bits of the literal's double (its
// magnitude) where the quick way read it to tell (0 elsewhere), so that a
// literal not as written need not be read again.
struct TokenAsIs {
  [[gnu::always_inline]] NumberToken operator()(NumberToken token, uint64_t = 0) const {
    return token;
  }
};

template <bool kInside, bool kQuickOnly = false, class Take = TokenAsIs>
[[gnu::always_inline]] inline auto scanBlock(const char* p, const char* s, uint32_t digits,
                                             const char* end, const char* readable,
                                             Take take = {}) {
  auto scanCarefully = [take](const char* from, const char* to, const char* loadable)
                           __attribute__((always_inline)) {
    if constexpr (kQuickOnly) {
      return take(NumberToken{nullptr, false, false});
    } else {
      return take(number_token::scanCarefully(from, to, loadable));
    }
  };
  const ptrdiff_t room = end - s;
  auto inText = [room](unsigned k) { return kInside || static_cast<ptrdiff_t>(k) < room; };
  // The top bit set spares the test for no bit at all: 31 digits and more
  // go the careful way anyway.
  unsigned integer = static_cast<unsigned>(__builtin_ctz(~digits | 0x80000000u));
  // No digit ("-" alone, or "-" and another byte), or a run of 30 or more.
  if (integer - 1 >= 29) return scanCarefully(p, end, readable);
  if (*s == '0') integer = 1;  // a digit after a lone "0" is no longer part of it
  unsigned k = integer;        // the byte after what is read so far
  bool asWritten = integer <= 15;
  // An integer, the most common literal, goes no further.
  if (!inText(k) || (s[k] != '.' && (s[k] | 0x20) != 'e')) {
    return take({s + k, true, asWritten, static_cast<uint8_t>(integer), 0, 0});
  }
  bool longFraction = false;  // 16 or 17 significant digits, laid out as written
  uint8_t fractionDigits = 0;
  if (s[k] == '.') {
    const unsigned fraction = static_cast<unsigned>(std::countr_zero(~(digits >> (k + 1))));
    if (fraction == 0) return take({s + k + 1, false, false});
    fractionDigits = static_cast<uint8_t>(fraction);
    k += 1 + fraction;
    if (k >= 31) return scanCarefully(p, end, readable);
    bool laidOut = s[k - 1] != '0';
    unsigned significant = integer + fraction;
    if (*s == '0') {
      // Below 1: the zeros in front of the first significant digit, which
      // comes before the fraction's last digit when that is no zero.
      const uint64_t values = loadWord(s + 2) ^ 0x3030303030303030;
      const unsigned zeros = static_cast<unsigned>(std::countr_zero(values)) / 8;
      laidOut = laidOut && zeros <= 5;
      significant = fraction - zeros;
    }
    asWritten = laidOut && significant <= 15;
    longFraction = laidOut && significant - 16 < 2;
    // 16 or 17 significant digits laid out as written, and no exponent:
    // read to tell. Digits that do not fit 64 bits (20 and more with
    // zeros in front) are left to the reader, as the careful way leaves
    // them.
    if (longFraction && !(inText(k) && (s[k] | 0x20) == 'e')) {
      // No digit counts: the few literals read to tell that are neither
      // told nor read are read the general way, and the counts need not
      // be kept while the literal is read.
      NumberToken token{s + k, true, false};
      uint64_t mantissa;
      uint64_t read = 0;
      if (number_digits::mantissaOfParts(s, integer, fraction, &mantissa)) {
        read = tellLongLiteral(mantissa, fraction, s + k - 1, &token);
      }
      return take(token, read);
    }
  }
  if (inText(k) && (s[k] | 0x20) == 'e') {
    unsigned j = k + 1;
    const bool sign = inText(j) && (s[j] == '+' || s[j] == '-');
    j += sign;
    if (j >= 32) return scanCarefully(p, end, readable);
    const unsigned count = static_cast<unsigned>(std::countr_zero(~(digits >> j)));
    if (count == 0) return take({s + j, false, false});
    if (j + count >= 32) return scanCarefully(p, end, readable);
    // So far asWritten says: at most 15 significant digits, no zero at the
    // end of a fraction. The exponent form adds one digit from 1 to 9
    // before the point and the writer's way with the exponent.
    // (Looked at only where the digits could be taken as written.)
    const bool exponentLaidOut = (asWritten || longFraction) && integer == 1 && *s != '0' &&
                                 s[k] == 'e' && sign &&
                                 exponentAsWritten(s + j, count, s[j - 1] == '-');
    NumberToken token{s + j + count, true, asWritten && exponentLaidOut,
                      static_cast<uint8_t>(integer), fractionDigits, static_cast<uint8_t>(count)};
    // 16 or 17 significant digits so laid out: read to tell, and, as for
    // a plain literal, without digit counts.
    if (longFraction && exponentLaidOut) {
      NumberToken told{token.end, true, false};
      uint64_t mantissa;
      uint64_t read = 0;
      if (number_digits::mantissaOfParts(s, 1, fractionDigits, &mantissa)) {
        read = tellExponentLiteral(mantissa, fractionDigits, s + j, count, &told);
      }
      return take(told, read);
    }
    return take(token, 0);
  }
  return take({s + k, true, asWritten, static_cast<uint8_t>(integer), fractionDigits, 0});
}
#endif

}  // namespace number_token

// The literal at p by the quick way alone, its token handed to `take`
// (as scanBlock hands them) and the answer returned: for the walks that
// inline the quick way and keep every other one out of line. A literal
// the quick way does not take (fewer than 32 bytes of text from its first
// digit on, or a run of digits not among them) is handed over as a token
// whose `end` is null, for the walk to give to scanNumberToken. The
// quick way looks at p only where at least 33 bytes of text lie from it
// on, so p may be `end` itself; and its byte may begin no literal at all,
// which is handed on too.
template <class Take>
[[gnu::always_inline]] inline auto takeNumberTokenQuickly(const char* p, const char* end,
                                                          Take take) {
#if defined(STRANDEL_SSE2_PATHS)
  // end - p >= 33, with end - 33 the same for every literal of a walk
  // (no text lies in the first 33 bytes of the address space).
  if (reinterpret_cast<uintptr_t>(p) <= reinterpret_cast<uintptr_t>(end) - 33) [[likely]] {
    const char* const s = p + (*p == '-');
    return number_token::scanBlock<true, true>(p, s, number_token::digitBits(s), end, nullptr,
                                               take);
  }
#else
  (void)p;
  (void)end;
#endif
  return take(NumberToken{nullptr, false, false});
}

[[gnu::always_inline]] inline NumberToken scanNumberToken(const char* p, const char* end,
                                                          const char* readable) {
#if defined(STRANDEL_SSE2_PATHS)
  const char* const s = p + (*p == '-');
  if (end - s >= 32) [[likely]] {
    return number_token::scanBlock<true>(p, s, number_token::digitBits(s), end, readable);
  }
#endif
  return number_token::scanNearEnd(p, end, readable);
}

}  // namespace strandel::json
