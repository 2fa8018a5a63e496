// Writing a double as the shortest text that reads back as the same double.
#include "json/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace strandel::json {

namespace {

// Below 2^53 every integral double is printed exactly by its integer digits,
// which are also its shortest round-trip digits.
constexpr double kExactIntegerLimit = 9007199254740992.0;
// Outside [1e-6, 1e21) numbers take the exponent form.
constexpr double kPlainLow = 1e-6;
constexpr double kPlainHigh = 1e21;

char* copy(char* out, const char* from, size_t count) {
  std::memcpy(out, from, count);
  return out + count;
}

char* fill(char* out, char c, int count) {
  for (int i = 0; i < count; ++i) *out++ = c;
  return out;
}

// Lays out the shortest digits of a positive finite `a`. std::to_chars in
// scientific form gives them as "d[.ddd]e±XX"; they stand for
// 0.d1...dn * 10^point with point = ±XX + 1.
char* writeMagnitude(double a, char* out) {
  char sci[kNumberTextCapacity];
  const char* end = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific).ptr;
  const char* e = end - 4;  // the exponent has two or three digits
  if (*e != 'e') --e;
  int exponent = 0;
  for (const char* p = e + 2; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  if (e[1] == '-') exponent = -exponent;

  if (a < kPlainLow || a >= kPlainHigh) {
    out = copy(out, sci, static_cast<size_t>(e - sci));
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    return std::to_chars(out, out + 4, exponent < 0 ? -exponent : exponent).ptr;
  }
  // The digits after the first.
  const char* rest = sci + 2;
  const int restCount = e > sci + 1 ? static_cast<int>(e - rest) : 0;
  const int point = exponent + 1;
  if (point <= 0) {
    out = copy(out, "0.", 2);
    out = fill(out, '0', -point);
    *out++ = sci[0];
    return copy(out, rest, static_cast<size_t>(restCount));
  }
  *out++ = sci[0];
  if (point > restCount) {
    out = copy(out, rest, static_cast<size_t>(restCount));
    return fill(out, '0', point - 1 - restCount);
  }
  out = copy(out, rest, static_cast<size_t>(point - 1));
  *out++ = '.';
  return copy(out, rest + point - 1, static_cast<size_t>(restCount - point + 1));
}

using Wide = unsigned __int128;

// 10^-8 to 10^17 as doubles (nearest, for the negative powers).
constexpr int kDoublePowersBias = 8;
constexpr double kDoublePowersOfTen[] = {1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                                         1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

constexpr uint64_t kPowersOfTen[] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

// The eight decimal digits of v < 10^8, leading zeros included, as eight
// bytes in memory order. The halves, then quarters, then digits are split
// in parallel lanes by multiplying with scaled reciprocals of 100 and 10.
uint64_t eightDigits(uint64_t v) {
  uint64_t x = (v / 10000) | (v % 10000) << 32;
  const uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007F;
  x = hundreds | (x - hundreds * 100) << 16;
  const uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000F;
  x = tens | (x - tens * 10) << 8;
  x += 0x3030303030303030;
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}

// The number of decimal digits of v >= 1.
int digitCount(uint64_t v) {
  const int t = (64 - __builtin_clzll(v)) * 1233 >> 12;  // 1233 / 4096 is about log10(2)
  return t + 1 - (v < kPowersOfTen[t] ? 1 : 0);
}

// The decimal digits of v >= 1 at the end of a 24-byte block of `digits`
// (which has 48 bytes, so that 24 can be copied from anywhere in the first
// half); returns where they begin and sets the count.
[[gnu::always_inline]] inline const char* decimalDigits(uint64_t v, char* digits, int* count) {
  uint64_t blocks[3] = {};
  if (v < 100000000) {
    blocks[2] = eightDigits(v);
  } else if (v < 10000000000000000) {
    blocks[1] = eightDigits(v / 100000000);
    blocks[2] = eightDigits(v % 100000000);
  } else {
    blocks[0] = eightDigits(v / 10000000000000000);
    blocks[1] = eightDigits(v / 100000000 % 100000000);
    blocks[2] = eightDigits(v % 100000000);
  }
  std::memcpy(digits, blocks, 24);
  *count = digitCount(v);
  return digits + 24 - *count;
}

constexpr uint64_t kPowersOfFive[] = {
    1ULL,
    5ULL,
    25ULL,
    125ULL,
    625ULL,
    3125ULL,
    15625ULL,
    78125ULL,
    390625ULL,
    1953125ULL,
    9765625ULL,
    48828125ULL,
    244140625ULL,
    1220703125ULL,
    6103515625ULL,
    30517578125ULL,
    152587890625ULL,
    762939453125ULL,
    3814697265625ULL,
    19073486328125ULL,
    95367431640625ULL,
    476837158203125ULL,
    2384185791015625ULL,
    11920928955078125ULL,
    59604644775390625ULL,
};
constexpr int kMaxScale = 24;

// The decimals with k digits after the point that read back as a double,
// as integers m (the decimal is m / 10^k). With the double a = M * 2^E,
// those decimals lie in [lo, hi] * 2^(E-2) (both ends included when M is
// even: a halfway decimal goes to the even significand), so m ranges over
// [lo * 5^k, hi * 5^k] / 2^s with s = 2 - E - k >= 1. All of it is exact in
// 128 bits for the doubles and scales used here.
struct Bounds {
  uint64_t lo;
  uint64_t toCenter;  // center - lo
  uint64_t toHi;      // hi - lo
  int exponent;       // E
  bool inclusive;
};

struct Scale {
  uint64_t low;   // the smallest m, or more than high when there is none
  uint64_t high;  // the largest m
  uint64_t near;  // the m nearest to a, ties to even, within [low, high]
};

// floor(x / 2^shift) for 1 <= shift < 128 and a quotient below 2^64.
uint64_t shiftDown(Wide x, int shift) {
  const auto low = static_cast<uint64_t>(x), high = static_cast<uint64_t>(x >> 64);
  if (shift >= 64) return high >> (shift - 64);
  return low >> shift | high << (64 - shift);
}

[[gnu::always_inline]] inline Scale scaleCandidates(const Bounds& b, int k) {
  const int shift = 2 - b.exponent - k;
  const uint64_t five = kPowersOfFive[k];
  const Wide lower = static_cast<Wide>(b.lo) * five;
  const Wide upper = lower + b.toHi * five;
  const Wide center = lower + b.toCenter * five;
  // The smallest m is floor((lower - 1) / 2^s) + 1 when lower itself
  // counts, floor(lower / 2^s) + 1 when it does not; the largest likewise.
  const unsigned inclusive = b.inclusive ? 1 : 0;
  Scale scale;
  scale.low = shiftDown(lower - inclusive, shift) + 1;
  scale.high = shiftDown(upper - (1 - inclusive), shift);
  // Round half to even: a tie rounds up exactly when the quotient is odd.
  const uint64_t truncated = shiftDown(center, shift);
  const Wide halfLess = (Wide{1} << (shift - 1)) - 1;
  scale.near = shiftDown(center + halfLess + (truncated & 1), shift);
  scale.near = std::clamp(scale.near, scale.low, std::max(scale.low, scale.high));
  return scale;
}

// Lays out the decimal m / 10^k (k >= 1, m of `count` digits) in plain form.
// Whole blocks are copied and only the bytes needed count: 24 bytes can be
// read from `digits` on, and `out` has kNumberTextCapacity bytes of room.
char* writePlain(char* out, const char* digits, int count, int k) {
  if (count > k) {
    const int whole = count - k;
    std::memcpy(out, digits, 24);
    out[whole] = '.';
    std::memcpy(out + whole + 1, digits + whole, 24);
    return out + count + 1;
  }
  // From 1e-6 up at most five zeros follow the point.
  std::memcpy(out, "0.000000", 8);
  std::memcpy(out + 2 + (k - count), digits, 24);
  return out + 2 + k;
}

// The shortest digits of a positive non-integral double `a` from 1e-6 up to
// 2^53, found by exact integer arithmetic, laid out in plain form.
//
// If some decimal with k digits after the point reads back as `a`, so does
// one with k + 1 digits (append a zero); so the smallest such k gives the
// fewest digits, and all of its candidates have that many. (No shorter
// decimal has more digits before the point: every power of ten up to
// 10^22 is a double itself.) At a scale `top` where 17 significant digits
// fit, candidates surely exist; the candidates at scale top - j are the
// multiples of 10^j among those at top. Of the candidates at the smallest
// scale, the one nearest to `a` is taken, on a tie the even one.
char* writeShortFraction(double a, char* out) {
  const uint64_t bits = std::bit_cast<uint64_t>(a);
  const int biased = static_cast<int>(bits >> 52);
  const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
  // Below a power of two the next lower double is half as far away.
  const uint64_t below = significand == uint64_t{1} << 52 && biased > 1 ? 1 : 2;
  const Bounds b{4 * significand - below, below, below + 2, biased - 1075, (significand & 1) == 0};

  // The decimal exponent: estimated from the binary one (78913 / 2^18 is
  // just below log10(2)), then corrected by one comparison. Near a power of
  // ten the comparison may err; a scale too large costs nothing, and one too
  // small finds no candidates and leaves the number to the general way.
  int decimalExponent = (biased - 1023) * 78913 >> 18;
  if (a >= kDoublePowersOfTen[decimalExponent + 1 + kDoublePowersBias]) ++decimalExponent;
  const int top = std::clamp(16 - decimalExponent, 1, kMaxScale);
  Scale found = scaleCandidates(b, top);
  if (found.low > found.high) return nullptr;

  // The most trailing zeros that a candidate can have, in binary steps;
  // each test asks whether a multiple of unit * divisor lies in range. The
  // nearest candidate is divided alike, keeping what is cut off.
  uint64_t truncated = found.high, unit = 1;
  uint64_t nearQuotient = found.near, nearRest = 0;
  int zeros = 0;
  auto strip = [&](uint64_t divisor, int digits) {
    const uint64_t next = truncated / divisor;
    if (next != 0 && next * unit * divisor >= found.low) {
      const uint64_t quotient = nearQuotient / divisor;
      nearRest += (nearQuotient - quotient * divisor) * unit;
      nearQuotient = quotient;
      truncated = next;
      unit *= divisor;
      zeros += digits;
    }
  };
  strip(10, 1);
  if (zeros > 0) {  // full-precision numbers mostly stop at the first test
    strip(10000000000000000, 16);
    strip(100000000, 8);
    strip(10000, 4);
    strip(100, 2);
    strip(10, 1);
  }
  const int k = top - zeros;
  if (k < 1) return nullptr;  // an integer: not handled here
  if (zeros > 0) {
    // a * 10^top lies within 1/2 of found.near (the interval around it is
    // wider than 1 at this scale), so a * 10^k rounds like found.near /
    // 10^zeros unless what was cut off is exactly half a unit.
    const uint64_t half = unit / 2;
    if (nearRest == half) {
      found = scaleCandidates(b, k);
    } else {
      uint64_t near = nearQuotient + (nearRest > half ? 1 : 0);
      if (near * unit < found.low) ++near;  // the candidates at scale k start above
      found.near = std::min(near, truncated);
    }
  }

  char digits[48] = {};
  int count;
  const char* first = decimalDigits(found.near, digits, &count);
  return writePlain(out, first, count, k);
}

// The shortest digits of an integral double from 2^53 up to 2^64, laid out
// in plain form. It is an integer A whose neighbours are 2^E (E >= 1) or,
// below a power of two, 2^(E-1) away; the integers closer to A than half
// of that read back as it, and so do the ends themselves when the
// significand is even. The one with the most trailing zeros has the fewest
// digits; of those, the nearest to A is taken, on a tie the even one.
char* writeLargeInteger(double a, char* out) {
  const uint64_t bits = std::bit_cast<uint64_t>(a);
  const int exponent = static_cast<int>(bits >> 52) - 1075;
  const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
  const auto value = static_cast<uint64_t>(a);
  const uint64_t half = uint64_t{1} << (exponent - 1);
  // Below 2^53 the gap is 1: no integer other than A is within half of it.
  const uint64_t halfBelow =
      significand == uint64_t{1} << 52 ? (exponent >= 2 ? half / 2 : 0) : half;
  const uint64_t exclusive = (significand & 1) != 0 ? 1 : 0;
  const uint64_t low = halfBelow == 0 ? value : value - halfBelow + exclusive;
  const uint64_t high = value + half - exclusive;  // below 2^64, as a is below 2^64 - 2^11

  // The most trailing zeros in [low, high], in binary steps, with the
  // quotient of A by the same powers of ten and what they cut off.
  uint64_t truncated = high, unit = 1, quotient = value, rest = 0;
  int zeros = 0;
  auto strip = [&](uint64_t divisor, int digits) {
    const uint64_t next = truncated / divisor;
    if (next != 0 && next * unit * divisor >= low) {
      const uint64_t q = quotient / divisor;
      rest += (quotient - q * divisor) * unit;
      quotient = q;
      truncated = next;
      unit *= divisor;
      zeros += digits;
    }
  };
  strip(10000000000000000, 16);
  strip(100000000, 8);
  strip(10000, 4);
  strip(100, 2);
  strip(10, 1);
  const uint64_t halfUnit = unit / 2;
  uint64_t nearest = quotient;
  if (zeros > 0 && (rest > halfUnit || (rest == halfUnit && (quotient & 1) != 0))) ++nearest;
  if (nearest > truncated) {
    nearest = truncated;
  } else if (nearest == quotient && quotient * unit < low) {
    ++nearest;  // the lowest candidate
  }
  char digits[48] = {};
  int count;
  std::memcpy(out, decimalDigits(nearest, digits, &count), 24);
  out += count;
  std::memset(out, '0', static_cast<size_t>(zeros));
  return out + zeros;
}

}  // namespace

size_t formatNumber(double value, char* buffer) {
  if (!std::isfinite(value)) {
    std::memcpy(buffer, "null", 4);
    return 4;
  }
  char* out = buffer;
  if (std::signbit(value)) *out++ = '-';
  const double a = std::fabs(value);
  if (a == 0) {
    *out++ = '0';
  } else if (a < 1e8 && static_cast<double>(static_cast<uint32_t>(a)) == a) {
    // Small integers, the most common numbers: one block of eight digits.
    const auto v = static_cast<uint32_t>(a);
    const uint64_t blocks[3] = {0, eightDigits(v), 0};
    const int count = digitCount(v);
    std::memcpy(out, reinterpret_cast<const char*>(blocks) + 16 - count, 8);
    out += count;
  } else if (a < kExactIntegerLimit && static_cast<double>(static_cast<uint64_t>(a)) == a) {
    char digits[48] = {};
    int count;
    std::memcpy(out, decimalDigits(static_cast<uint64_t>(a), digits, &count), 24);
    out += count;
  } else if (char* end =
                 a >= kPlainLow && a < kExactIntegerLimit ? writeShortFraction(a, out) : nullptr) {
    out = end;
  } else if (a >= kExactIntegerLimit && a < 18446744073709551616.0) {  // 2^53 to 2^64
    out = writeLargeInteger(a, out);
  } else {
    out = writeMagnitude(a, out);
  }
  return static_cast<size_t>(out - buffer);
}

size_t formatNumberGeneral(double value, char* buffer) {
  if (!std::isfinite(value)) {
    std::memcpy(buffer, "null", 4);
    return 4;
  }
  char* out = buffer;
  if (std::signbit(value)) *out++ = '-';
  const double a = std::fabs(value);
  if (a == 0) {
    *out++ = '0';
  } else {
    out = writeMagnitude(a, out);
  }
  return static_cast<size_t>(out - buffer);
}

}  // namespace strandel::json
