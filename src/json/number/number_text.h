// The text of a number in a record: the shortest decimal digits that read
// back as the same double, laid out plainly between 1e-6 and 1e21 and with
// an exponent ("1e+21", "1.5e-7") outside that range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/number/nearest_double.h"

namespace strandel::json {

// Room for the longest number text, sign and exponent included, and for
// the whole blocks that lay it out; and after those, as much again where
// its digits are laid out before they are copied to the front (so that
// formatNumber has no array of its own, which compilers guard on the
// stack at every call).
inline constexpr size_t kNumberTextRoom = 48;
inline constexpr size_t kNumberTextCapacity = 2 * kNumberTextRoom;

// Writes the text of `value` into `buffer` (at least kNumberTextCapacity
// bytes) and returns its length. Values read from JSON are always finite; a
// non-finite value has no JSON text and is written as "null".
size_t formatNumber(double value, char* buffer);

// The same text by the exact search alone, which formatNumber keeps for the
// doubles that its quick ways do not take; for checking it on any double.
size_t formatNumberExactly(double value, char* buffer);

namespace number_place {
// Half a unit in the last place of a double, in the units of a Place.
inline constexpr int64_t kHalf = int64_t{1} << (nearest_double::kPlaceBits - 1);

// Whether the double's rounding interval R is half a unit to each side of
// it: not so for a power of two, which is left out.
[[gnu::always_inline]] inline bool symmetric(const nearest_double::Place& place) {
  constexpr uint64_t kFractionMask = (uint64_t{1} << 52) - 1;
  return (place.bits & kFractionMask) != 0;
}

// Whether the multiples of `step` units of 10^q (10 or 100) nearest to
// the decimal, `below` units below it and step - below above it, both lie
// outside R by more than `margin`: then no decimal of that step lies in R.
[[gnu::always_inline]] inline bool noMultipleInside(const nearest_double::Place& place,
                                                    unsigned below, unsigned step,
                                                    int64_t margin) {
  const auto unit = static_cast<int64_t>(place.unit);
  return static_cast<int64_t>(below) * unit - place.offset > kHalf + margin &&
         static_cast<int64_t>(step - below) * unit + place.offset > kHalf + margin;
}
}  // namespace number_place

// Whether a decimal whose last significant digit is `lastDigit` (1 to 9)
// at 10^q, and which reads as the normal positive double `place.bits`, has
// that double's shortest digits: where `place` says it lies from the
// double, and how large 10^q is (nearest_double::nearestWithPlace). A
// sufficient condition: false where the margins are too thin to tell. For
// decimals of at most 17 significant digits.
//
// The double reads back from every real in its rounding interval R, half
// a unit to each side (not so above a power of two, which is left out).
// The decimal is in R. The shorter decimals nearest to it are the
// multiples of 10^(q+1) just below and just above it, d and 10 - d units
// of 10^q away; when both lie outside R, no shorter decimal is in R (R
// holds no power of ten below the decimal either, so no decimal with finer
// digits), and the shortest digits are as many as the decimal's. Of those,
// the writer takes the one nearest the double: the decimal, when it is
// less than half of 10^q away.
[[gnu::always_inline]] inline bool hasShortestDigits(const nearest_double::Place& place,
                                                     unsigned lastDigit) {
  // Well over the truncation of offset and unit, both a few units.
  constexpr int64_t kMargin = 64;
  const auto unit = static_cast<int64_t>(place.unit);
  const int64_t offset = place.offset;
  // |2 offset| + margin below the unit, as one unsigned comparison: for a
  // decimal of at most 17 digits, 10^q is over 2^52 / 10^17 of a unit,
  // far more than the margin.
  return number_place::symmetric(place) &&
         static_cast<uint64_t>(2 * offset + unit - kMargin) <
             static_cast<uint64_t>(2 * (unit - kMargin)) &&
         number_place::noMultipleInside(place, lastDigit, 10, kMargin);
}

// How the shortest digits of the double that a decimal reads as relate to
// the decimal's own where they are not those: they are the decimal's but
// its last one (kCut), or those with the new last digit one higher
// (kCutAndRaised); kNeither where neither is sure. A sufficient condition,
// like hasShortestDigits.
enum class ShorterDigits : uint8_t { kNeither, kCut, kCutAndRaised };

// For a decimal as in hasShortestDigits whose last digit `lastDigit` (1 to
// 9) follows `digitBefore`. Cut, the decimal is the multiple of 10^(q+1)
// just below it, lastDigit units of 10^q down; raised, the multiple just
// above. One of them is the writer's text when it lies in R, nearer the
// double than half of 10^(q+1) (so nearer than any other multiple of
// 10^(q+1)), and no multiple of 10^(q+2), a decimal of one digit fewer
// still, lies in R: the multiples 10 digitBefore + lastDigit units below
// the decimal and the rest of 100 above it are both outside.
// Then R holds no shorter decimal, and of the decimals at the last place
// but one the writer takes the one nearest the double. A raised digit is
// never a 9: the multiple above would be one of 10^(q+2).
[[gnu::always_inline]] inline ShorterDigits shorterDigits(const nearest_double::Place& place,
                                                         unsigned lastDigit, unsigned digitBefore) {
  // Well over the truncation of offset and unit, times up to a hundred.
  constexpr int64_t kMargin = 512;
  const auto unit = static_cast<int64_t>(place.unit);
  // Where the double lies from the multiple below the decimal; if it is
  // nearer the one above, from that one.
  int64_t apart = static_cast<int64_t>(lastDigit) * unit - place.offset;
  const bool raised = 2 * apart > 10 * unit;
  if (raised) apart -= 10 * unit;
  apart = apart < 0 ? -apart : apart;
  const bool shorter =
      number_place::symmetric(place) && apart < number_place::kHalf - kMargin &&
      2 * apart < 10 * unit - kMargin &&
      number_place::noMultipleInside(place, 10 * digitBefore + lastDigit, 100, kMargin);
  if (!shorter) return ShorterDigits::kNeither;
  return raised ? ShorterDigits::kCutAndRaised : ShorterDigits::kCut;
}

}  // namespace strandel::json
