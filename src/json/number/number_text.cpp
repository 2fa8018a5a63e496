// Number texts: the shortest round-trip digits of a double, found by
// scaling with a 128-bit power of ten, laid out in plain or exponent form
// in whole blocks.
#include "json/number/number_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "json/number/decimal_digits.h"
#include "json/number/powers_of_five.h"

namespace strandel::json {

namespace {

using Wide = unsigned __int128;

constexpr int kFractionBits = 52;
constexpr uint64_t kFractionMask = (uint64_t{1} << kFractionBits) - 1;
constexpr uint64_t kHiddenBit = uint64_t{1} << kFractionBits;
constexpr int kExponentBias = 1075;  // the significand taken as an integer
constexpr uint64_t kTenTo8 = 100000000;

// 10^n scaled into the top bit of 128 bits, a little more than it:
// floor(10^n * 2^(127 - floor(log2 10^n))) + 1, which is the table's
// truncated 5^n plus one (its low word is never all ones, so the one stays
// there). The index is n - kMinPowerOfFive.
struct PowerOfTen {
  uint64_t high;
  uint64_t low;
};

[[gnu::always_inline]] inline PowerOfTen powerOfTen(unsigned index) {
  const PowerOfFive& power = kPowersOfFive[index];
  return {power.high, power.low + 1};
}

// The positive decimal ((high 10^8 + low) 10 + tail) * 10^exponent, with
// high and low below 10^8 and tail a digit; it may end in zeros.
struct Decimal {
  uint64_t high;
  uint64_t low;
  uint64_t tail;
  int exponent;
};

// floor(log10 2^q), floor(log10 (3/4 2^q)) and floor(log2 10^n), exact
// over the exponents of doubles and the powers in the table (the table's
// generator checks them all).
constexpr int floorLog10Pow2(int q) { return (q * 1262611) >> 22; }
constexpr int floorLog10ThreeQuartersPow2(int q) { return (q * 1262611 - 524031) >> 22; }
constexpr int floorLog2Pow10(int n) { return (n * 1741647) >> 19; }

// g * cp / 2^128 rounded down, with the lowest bit set when it was not
// exact ("round to odd"): comparing the result with an even number then
// tells exactly how the true value compares with it. g exceeds its scaled
// power of ten by at most one unit, which moves the product by less than
// 2^-69: too little to change the whole part or to make a fraction look
// zero. The fraction is told from zero by its top 64 bits where that is
// exact, and taken as never zero where `inexact`.
[[gnu::always_inline]] inline uint64_t roundToOdd(const PowerOfTen& g, uint64_t cp,
                                                  uint64_t inexact) {
  const Wide low = static_cast<Wide>(g.low) * cp;
  const Wide high = static_cast<Wide>(g.high) * cp + static_cast<uint64_t>(low >> 64);
  const uint64_t fraction = static_cast<uint64_t>(high) | inexact;
  return static_cast<uint64_t>(high >> 64) | (fraction != 0 ? 1 : 0);
}

// The shortest decimal that reads back as the positive finite double with
// these bits; of several, the nearest, and on a tie the even one. Returns
// the digits s and the exponent of s * 10^exponent.
//
// The double v = c * 2^q is what every real in its rounding interval R
// reads back as: halfway to each neighbour, ends included when c is even.
// With 10^k at most the width of R and 10^(k+1) above it, R holds at least
// one multiple of 10^k and at most one of 10^(k+1). A multiple of 10^(k+1)
// in R is the shortest decimal there (its trailing zeros go later); it can
// only be the one just below or just above v. Otherwise the digits end at
// 10^k, and the nearest such decimal in R is the one just below or just
// above v. All four are found from v and the ends of R times 10^-k in
// quarter units, each rounded to odd.
std::pair<uint64_t, int> shortestDecimal(uint64_t bits) {
  const uint64_t fraction = bits & kFractionMask;
  const int biased = static_cast<int>(bits >> kFractionBits);
  uint64_t c = fraction;
  int q = 1 - kExponentBias;
  if (biased != 0) {
    c |= kHiddenBit;
    q = biased - kExponentBias;
  }
  // Above a power of two the lower neighbour is half as far away, and R is
  // 3/4 2^q wide instead of 2^q.
  const uint64_t lowerCloser = fraction == 0 && biased > 1 ? 1 : 0;
  const int k = lowerCloser != 0 ? floorLog10ThreeQuartersPow2(q) : floorLog10Pow2(q);
  // x 2^q 10^-k for a boundary x (in units of 2^(q-2), so below 2^55) is
  // (x << h) * g / 2^128, with h from 1 to 4.
  const int h = q + floorLog2Pow10(-k) + 1;
  const PowerOfTen g = powerOfTen(static_cast<unsigned>(-k - kMinPowerOfFive));
  const uint64_t inexact =
      static_cast<unsigned>(q - kExactScalingLowExponent) >
              static_cast<unsigned>(kExactScalingHighExponent - kExactScalingLowExponent)
          ? 1
          : 0;

  const uint64_t cb = c << 2;
  const uint64_t vb = roundToOdd(g, cb << h, inexact);
  const uint64_t excluded = c & 1;  // ends of R count when c is even
  const uint64_t lower = roundToOdd(g, (cb - 2 + lowerCloser) << h, inexact) + excluded;
  const uint64_t upper = roundToOdd(g, (cb + 2) << h, inexact) - excluded;

  const uint64_t s = vb >> 2;  // v 10^-k rounded down
  if (s >= 10) {
    const uint64_t sp = s / 10;
    const bool belowIn = lower <= 40 * sp;
    const bool aboveIn = 40 * sp + 40 <= upper;
    if (belowIn != aboveIn) return {sp + (aboveIn ? 1 : 0), k + 1};
  }
  const bool belowIn = lower <= 4 * s;
  const bool aboveIn = 4 * s + 4 <= upper;
  if (belowIn != aboveIn) return {s + (aboveIn ? 1 : 0), k};
  // Both in R: the nearer, on a tie the even one.
  const uint64_t middle = 4 * s + 2;
  const bool up = vb > middle || (vb == middle && (s & 1) != 0);
  return {s + (up ? 1 : 0), k};
}

// For the biased exponent of a normal double, with q = biased - 1075 and
// n = 2 - floorLog10Pow2(q): the table index of 10^n in the low 16 bits,
// and h = q + floorLog2Pow10(n) above them.
constexpr auto kQuickScaling = [] {
  std::array<uint32_t, 2047> scaling{};
  for (int biased = 1; biased < 2047; ++biased) {
    const int q = biased - kExponentBias;
    const int n = 2 - floorLog10Pow2(q);
    const int h = q + floorLog2Pow10(n);
    scaling[static_cast<size_t>(biased)] =
        static_cast<uint32_t>(n - kMinPowerOfFive) | static_cast<uint32_t>(h) << 16;
  }
  return scaling;
}();

// The same decimal for most doubles, with one product instead of three:
// for a normal double whose significand is not a power of two. Returns
// false where that would take more than this finds (about one double in a
// hundred), leaving it to shortestDecimal.
//
// In units of 10^(k-2), R is [Z - W, Z] (ends counted or not) with
// 100 <= W < 1000; z and w are the whole parts of Z and W. The multiple of
// 1000 just below Z, z - r, lies strictly inside R when 0 < r < w and
// outside when r > w; no other multiple of 1000 can be in R. Inside, it is
// the shortest decimal. Outside, the digits end at 10^k: the multiple of
// 100 nearest to the centre Z - W/2 is at most 50 from it, so inside R (W
// is 100 only for q = 0, where the centre is a multiple of 100), and it is
// (z - r) + 100 floor(D / 100) with D = r + frac(Z) - W/2 + 50. D differs
// from dist = r - floor(w / 2) + 50 by less than 1, so unless dist is a
// multiple of 100, floor(D / 100) = floor(dist / 100) and there is no tie.
//
// The power of ten and the shift depend on the exponent alone, so they are
// looked up by it (kQuickScaling) rather than worked out each time.
[[gnu::always_inline]] inline bool quickShortest(uint64_t c, int biased, Decimal* found) {
  const uint32_t scaling = kQuickScaling[biased];
  const unsigned index = scaling & 0xFFFF;  // n - kMinPowerOfFive
  const int k = 2 - kMinPowerOfFive - static_cast<int>(index);
  const PowerOfTen g = powerOfTen(index);
  // Z = (2c + 1) 2^(q-1) 10^n is ((2c + 1) << h) * g / 2^128, h from 6 to 9;
  // W = 2^q 10^n is g / 2^(127 - h).
  const int h = static_cast<int>(scaling >> 16);
  const uint64_t x = (2 * c + 1) << h;
  const auto carry = static_cast<uint64_t>((static_cast<Wide>(g.low) * x) >> 64);
  const auto z = static_cast<uint64_t>((static_cast<Wide>(g.high) * x + carry) >> 64);
  const uint64_t w = g.high >> (63 - h);
  // z / 1000 = high 10^8 + low, and r = z mod 1000.
  uint64_t high = z / 100000000000;
  const uint64_t rest = z - high * 100000000000;
  uint64_t low = rest / 1000;
  const uint64_t r = rest - low * 1000;
  // Computed once: an empty asm keeps compilers from doing the divisions
  // again later rather than keeping their results.
  asm("" : "+r"(high), "+r"(low));
  // Outside, dist < 1000, so dist * 656 / 2^16 is dist / 100, with a
  // fraction below 656 / 2^16 exactly when dist is a multiple of 100.
  const bool inside = r < w;
  const auto scaled = static_cast<uint32_t>(r - w / 2 + 50) * 656;
  *found = {high, low, inside ? 0 : scaled >> 16, k};
  // At r = 0 the upper end itself may be left out.
  return inside ? r != 0 : r != w && (scaled & 0xFFFF) >= 656;
}

// The shortest decimal of the double v = c * 2^s for s from 1 to 11 (an
// integer from 2^53 up to 2^64; c not a power of two), as that integer:
// the same decimal as the search above, found with whole numbers. R is
// [v - 2^(s-1), v + 2^(s-1)], its ends counted when c is even. With 10^k
// the largest power of ten up to 2^s, R holds at most one multiple of
// 10^(k+1), the shortest decimal when it is there; otherwise the digits end
// at 10^k, and the multiple of 10^k nearest v, at most 10^k / 2 < 2^(s-1)
// away, is inside R. There is no tie between two of them: v has at
// least k factors of two, as 10^k has, and half of 10^k one fewer, so it
// is never v's distance to a multiple of 10^k.
constexpr uint64_t kTens[] = {1, 10, 100, 1000, 10000};

[[gnu::always_inline]] inline uint64_t shortestInteger(uint64_t c, int s) {
  const uint64_t v = c << s;
  const uint64_t half = uint64_t{1} << (s - 1);
  const bool counted = (c & 1) == 0;
  const int k = floorLog10Pow2(s);
  const uint64_t coarse = kTens[k + 1];
  const uint64_t upper = v + half;  // below 2^64: v is at most 2^64 - 2^s
  const uint64_t multiple = upper / coarse * coarse;
  if ((multiple > v - half || (counted && multiple == v - half)) &&
      (multiple != upper || counted)) {
    return multiple;
  }
  const uint64_t fine = kTens[k];
  const uint64_t units = v / fine;
  return (units + (2 * (v - units * fine) > fine)) * fine;
}

// "00" to "99".
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of n, from 10^15 up: those above the last sixteen
// (none to four), then sixteen in one block.
[[gnu::always_inline]] inline char* writeLargeInteger(char* out, uint64_t n) {
  constexpr uint64_t kTenTo16 = 10000000000000000;
  const uint64_t top = n / kTenTo16;  // below 1845
  const uint64_t rest = n - top * kTenTo16;
  if (top >= 100) {
    const uint64_t hundreds = top / 100;
    if (hundreds >= 10) {
      std::memcpy(out, kDigitPairs + 2 * hundreds, 2);
      out += 2;
    } else {
      *out++ = static_cast<char>('0' + hundreds);
    }
    std::memcpy(out, kDigitPairs + 2 * (top - 100 * hundreds), 2);
    out += 2;
  } else if (top >= 10) {
    std::memcpy(out, kDigitPairs + 2 * top, 2);
    out += 2;
  } else if (top != 0) {
    *out++ = static_cast<char>('0' + top);
  }
  writeSixteenDigits(rest / kTenTo8, rest % kTenTo8, out);
  return out + 16;
}

// The exponents a double's text can have, from 5e-324 to 1.7976931348623157e308.
constexpr int kLeastExponent = -324;
constexpr int kGreatestExponent = 308;

// For each of them, "e", the sign and the digits, and in the last of the
// eight bytes the length of that text: an exponent is written as one
// word, whatever its size.
constexpr auto kExponentTexts = [] {
  std::array<std::array<char, 8>, kGreatestExponent - kLeastExponent + 1> texts{};
  for (int exponent = kLeastExponent; exponent <= kGreatestExponent; ++exponent) {
    auto& text = texts[static_cast<size_t>(exponent - kLeastExponent)];
    text[0] = 'e';
    text[1] = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    int length = 2;
    if (e >= 100) text[length++] = static_cast<char>('0' + e / 100);
    if (e >= 10) text[length++] = static_cast<char>('0' + e / 10 % 10);
    text[length++] = static_cast<char>('0' + e % 10);
    text[7] = static_cast<char>(length);
  }
  return texts;
}();

// Writes "e", the sign and the digits of an exponent, and eight bytes in
// all (the buffer has room for them after every text).
[[gnu::always_inline]] inline char* writeExponent(char* out, int exponent) {
  const auto& text = kExponentTexts[static_cast<size_t>(exponent - kLeastExponent)];
  std::memcpy(out, text.data(), 8);
  return out + text[7];
}

// Lays out a decimal, not zero. Its digits are written as 17, leading and
// trailing zeros included, into a block followed by more zeros; the text
// is then copied out of it in whole blocks to `out`, which lies within
// the first kNumberTextRoom bytes of the caller's buffer; the block is the
// rest of that buffer's kNumberTextCapacity bytes, at `block`.
[[gnu::always_inline]] inline char* writeDecimal(char* out, Decimal decimal, char* block) {
  static_assert(kNumberTextCapacity - kNumberTextRoom >= 48);
  std::memset(block + 16, '0', 32);
  // Bit i is set where block[i] is not zero: where the digits begin and end.
  const uint32_t set =
      writeSixteenDigits(decimal.high, decimal.low, block) | (decimal.tail != 0 ? 1 << 16 : 0);
  block[16] = static_cast<char>('0' + decimal.tail);
  const int first = __builtin_ctz(set);
  const int last = 31 - __builtin_clz(set);
  const char* digits = block + first;
  const int count = last - first + 1;
  // The value is 0.d1...dn * 10^point.
  const int point = decimal.exponent + 17 - first;

  if (point >= 1 && point <= 21) {
    // Integer digits, then a point and the rest, or zeros up to the point.
    std::memcpy(out, digits, 24);
    if (point >= count) return out + point;
    out[point] = '.';
    std::memcpy(out + point + 1, digits + point, 16);
    return out + count + 1;
  }
  if (point <= 0 && point > -6) {
    // "0.", up to five zeros, the digits.
    std::memcpy(out, "0.000000", 8);
    std::memcpy(out + 2 - point, digits, 24);
    return out + 2 - point + count;
  }
  // d1, a point and the other digits if any, the exponent.
  out[0] = digits[0];
  out[1] = '.';
  std::memcpy(out + 2, digits + 1, 16);
  return writeExponent(count > 1 ? out + count + 1 : out + 1, point - 1);
}

constexpr uint64_t kSignBit = uint64_t{1} << 63;

// Writes a minus sign when `bits` has the sign bit; returns where the
// rest of the text goes.
[[gnu::always_inline]] inline char* writeSign(uint64_t bits, char* buffer) {
  *buffer = '-';  // kept only with the sign bit
  return buffer + (bits >> 63);
}

// The whole text of zero, of a non-finite value and of what the quick
// search leaves. Kept out of line and reached by a jump with only the
// value and the buffer, so that the quick way keeps little else at hand;
// cold, as few numbers come here (one in a hundred of random doubles).
[[gnu::noinline, gnu::cold]] size_t writeRarely(double value, char* buffer) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  char* out = writeSign(bits, buffer);
  bits &= ~kSignBit;
  if (bits == 0) {
    *out = '0';
    return static_cast<size_t>(out + 1 - buffer);
  }
  if (bits >= uint64_t{0x7FF} << kFractionBits) {
    // Values read from JSON are always finite; a non-finite one has no
    // JSON text.
    std::memcpy(buffer, "null", 4);
    return 4;
  }
  const auto [digits, exponent] = shortestDecimal(bits);
  const uint64_t head = digits / 10;
  return static_cast<size_t>(writeDecimal(out, {head / kTenTo8, head % kTenTo8, digits % 10, exponent},
                                          buffer + kNumberTextRoom) -
                             buffer);
}

}  // namespace

size_t formatNumber(double value, char* buffer) {
  const uint64_t bits = std::bit_cast<uint64_t>(value) & ~kSignBit;
  const uint64_t fraction = bits & kFractionMask;
  const int biased = static_cast<int>(bits >> kFractionBits);
  // 1 <= value < 2^27 with no bits below the point. The bits are looked
  // at first, as most values fail there; the shift is kept in range for
  // the others. Zero, subnormals and non-finite values fail on e.
  const int e = biased - 1023;
  if (bits << ((12 + e) & 63) == 0 && static_cast<unsigned>(e) < 27) {
    const uint64_t v = (fraction | kHiddenBit) >> (kFractionBits - e);
    if (v < kTenTo8) {
      // Small integers, the most common numbers: one block of eight digits.
      const uint64_t values = eightDigitValues(v);
      const int zeros = __builtin_ctzll(nonZeroBytes(values)) / 8;  // leading ones
      char* out = writeSign(std::bit_cast<uint64_t>(value), buffer);
      storeDigits(out, values >> (8 * zeros));
      return static_cast<size_t>(out + 8 - zeros - buffer);
    }
  }
  // From 2^53 up to 2^64 every double is an integer, written whole (plain
  // up to 10^21); powers of two go the rare way below.
  if (static_cast<unsigned>(e - 53) < 11 && fraction != 0) {
    char* out = writeSign(std::bit_cast<uint64_t>(value), buffer);
    return static_cast<size_t>(
        writeLargeInteger(out, shortestInteger(fraction | kHiddenBit, e - 52)) - buffer);
  }
  // Zero, infinities, powers of two, subnormals and what is not a number
  // the rare way.
  Decimal decimal;
  if (fraction == 0 || static_cast<unsigned>(biased - 1) >= 2046 ||
      !quickShortest(fraction | kHiddenBit, biased, &decimal)) {
    return writeRarely(value, buffer);
  }
  char* out = writeSign(std::bit_cast<uint64_t>(value), buffer);
  return static_cast<size_t>(writeDecimal(out, decimal, buffer + kNumberTextRoom) - buffer);
}

size_t formatNumberExactly(double value, char* buffer) { return writeRarely(value, buffer); }

}  // namespace strandel::json
