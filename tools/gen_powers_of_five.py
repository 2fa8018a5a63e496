#!/usr/bin/env python3
"""Writes src/json/number/powers_of_five.h: the 128 leading bits of 5^q for
every decimal exponent q from -342 to 326, the one table of the number
reader (the nearest double of w * 10^q) and the number writer (the
shortest digits, which scales by 10^n).

Usage: tools/gen_powers_of_five.py > src/json/number/powers_of_five.h

Entry q is floor(5^q * 2^s) for the one s that puts it in [2^127, 2^128),
as a pair {high 64 bits, low 64 bits}: truncated, so every entry is at most
one unit below the true scaled power, which the reader's error bound uses.
10^n = 5^n * 2^n has the same leading bits as 5^n, so the writer's g(n),
floor(10^n * 2^(127 - floor(log2 10^n))) + 1, a little more than 10^n
scaled into the top bit of 128, is entry n plus one; no entry's low word
is all ones, so the one never carries into the high word.

Before writing, the script proves (with exact integers) what the C++ code
relies on:

- the reader's floor(log2 10^q) as (q * 217706) >> 16 over the table;
- entry n + 1 is the writer's g(n) for every n the writer uses (-292 to
  326), and entry n's low word is never all ones;
- for every binary exponent q of a double, what the writer's search needs
  of g:
  - the integer formulas there for floor(log10 2^q), floor(log10 (3/4 2^q))
    and floor(log2 10^n) are exact over the range used;
  - the shifts that align a scaled value with g stay in range (1..4 for the
    exact search, whose boundaries stay below 2^59, 6..9 for the quick one,
    below 2^63);
  - exact search: rounding to odd of a boundary times 2^q 10^-k comes out
    right from the 128-bit g. Where q is in the exact range every fraction
    that is not zero is at least 2^-64, so the top 64 bits of the fraction
    tell it from zero; elsewhere no fraction is zero, and none exceeds
    1 - 2^-69, while g's excess adds less than 2^-69;
  - quick search: the upper end of the interval in units of 10^(k-2) is
    rounded down right (no fraction exceeds 1 - 2^-65, g's excess adds less
    than 2^-65), and the width's whole part read off g is exact.
The fractions of all 2^52 significands of an exponent are bounded at once
by counting the residues below a bound with a floor sum. The script exits
with an error instead of writing a table when any of this fails.
"""
import math
import sys

MIN_EXPONENT = -342  # 10^-343 times any 64-bit mantissa rounds to zero
MAX_READ_EXPONENT = 308  # 10^309 times any mantissa from 1 up is too large
MAX_EXPONENT = 326  # the writer's largest scale, for the smallest subnormal
# The powers of ten the shortest-digit search scales by.
MIN_POWER_OF_TEN = -292
MAX_POWER_OF_TEN = 326
SIGNIFICAND_BITS = 52
# Doubles are c * 2^q with q from -1074 (subnormals and the first binade)
# to 971 (the last binade).
MIN_Q = -1074
MAX_Q = 971
# Only for q in this range can a scaled boundary be an integer; there the
# fractions are multiples of 2^-64 or coarser.
EXACT_LOW_Q = -94
EXACT_HIGH_Q = 93


def leading_bits(q):
    """floor(5^q * 2^s) in [2^127, 2^128), computed exactly."""
    if q >= 0:
        power = 5**q
        shift = 127 - (power.bit_length() - 1)
        return power << shift if shift >= 0 else power >> -shift
    power = 5**-q
    # 5^-n lies in (2^-b, 2^(1-b)) for b the bit length of 5^n.
    return (1 << (127 + power.bit_length())) // power


def binary_power(q):
    """floor(log2(10^q)), exactly."""
    if q >= 0:
        return (10**q).bit_length() - 1
    return -(10**-q).bit_length()  # 10^n is no power of two, so log2 is not whole


def floor_log2_fraction(num, den):
    """floor(log2(num / den)) for positive integers."""
    e = num.bit_length() - den.bit_length()
    # Now 2^(e-1) < num/den < 2^(e+1); settle which side of 2^e it is.
    if e >= 0:
        return e if num >= den << e else e - 1
    return e if num << -e >= den else e - 1


def floor_log10_fraction(num, den):
    """floor(log10(num / den)) for positive integers."""
    k = 0
    while num >= den * 10:
        den *= 10
        k += 1
    while num < den:
        num *= 10
        k -= 1
    return k


def power_of_ten(n):
    """10^n as (numerator, denominator)."""
    return (10**n, 1) if n >= 0 else (1, 10**-n)


def scaled_power_of_ten(n):
    """The writer's g(n) = floor(10^n * 2^(127 - floor(log2 10^n))) + 1, from
    its definition."""
    num, den = power_of_ten(n)
    shift = 127 - floor_log2_fraction(num, den)
    if shift >= 0:
        g = (num << shift) // den + 1
    else:
        g = num // (den << -shift) + 1
    assert 2**127 < g < 2**128, n
    return g


def floor_sum(n, m, a, b):
    """Sum of floor((a*i + b) / m) for i in [0, n), a, b >= 0, m > 0."""
    total = 0
    while True:
        if a >= m:
            total += (n - 1) * n // 2 * (a // m)
            a %= m
        if b >= m:
            total += n * (b // m)
            b %= m
        top = a * n + b
        if top < m:
            return total
        n, b = divmod(top, m)
        m, a = a, m


def count_below(a, b, m, n, t):
    """How many i in [0, n) have (a*i + b) mod m < t, for 0 < t <= m."""
    b %= m
    # (a*i + b) mod m < t exactly when floor((a*i + b) / m) exceeds
    # floor((a*i + b - t) / m); the second is shifted up by m to stay positive.
    return floor_sum(n, m, a, b) - (floor_sum(n, m, a, b - t + m) - n)


def self_test():
    for m in range(1, 40):
        for a in range(0, 45):
            for b in range(0, 50, 7):
                for t in range(1, m + 1, 3):
                    n = 23
                    brute = sum(1 for i in range(n) if (a * i + b) % m < t)
                    assert count_below(a, b, m, n, t) == brute, (a, b, m, t)


def exact_fraction(q, k):
    """y * 2^(q+1) * 10^-k as y * num / den in lowest terms."""
    num, den = power_of_ten(-k)
    if q + 1 >= 0:
        num <<= q + 1
    else:
        den <<= -(q + 1)
    common = math.gcd(num, den)
    return num // common, den // common


def check_scaling(q, k, y_low, y_high, h, label):
    """Rounding to odd of y * 2^(q+1) * 10^-k comes out right for every y
    in [y_low, y_high]: for q in the exact range from the top 64 bits of
    the fraction, elsewhere by taking every value as inexact."""
    # The boundaries are x = 2y below 2^55; x << h must stay below 2^59.
    assert 2 * y_high << h < 2**59, label
    num, den = exact_fraction(q, k)
    if EXACT_LOW_Q <= q <= EXACT_HIGH_Q:
        # Every fraction is a multiple of 1/den >= 2^-64, and at most
        # 1 - 2^-64: g's excess of less than 2^-69 moves no fraction out of
        # [1/den, 1) and a zero one not past 2^-64.
        if den > 2**64:
            sys.exit(f"{label}: fractions finer than 2^-64 in the exact range")
        return
    # No y is a multiple of den (y < 2^55 < den): no value is an integer.
    if den <= 2**64:
        sys.exit(f"{label}: outside the exact range, yet fractions are coarse")
    # The floor stays right unless a fraction exceeds 1 - 2^-69.
    high = den // 2**69 + 1
    large = count_below(num, num * y_low + high, den, y_high - y_low + 1, high)
    if large:
        sys.exit(f"{label}: {large} fractions above 1 - 2^-69")


def check_quick(q, table):
    """The quick search at q finds the upper end of the rounding interval
    and the interval's width, in units of 10^(k-2), exactly rounded down."""
    k = floor_log10_pow2(q)
    n = 2 - k
    assert MIN_POWER_OF_TEN <= n <= MAX_POWER_OF_TEN, q
    h = q + floor_log2_pow10(n)
    assert 6 <= h <= 9, (q, h)
    g = table[n - MIN_POWER_OF_TEN]
    num, den = exact_fraction(q - 1, -n)  # 2^q * 10^n
    width = (g >> 64) >> (63 - h)
    if width != num // den or not 100 <= width < 1000:
        sys.exit(f"q={q}: width {width} is not floor(2^q 10^(2-k))")
    # The upper end is y 2^(q-1) 10^n for y = 2c + 1 < 2^54, computed as
    # (y << h) * g / 2^128; g's excess adds less than 2^63 / 2^128 = 2^-65,
    # which keeps the floor unless a fraction exceeds 1 - 2^-65.
    y_low, y_high = 2**53, 2**54 - 1
    assert y_high << h < 2**63
    num, den = exact_fraction(q - 2, -n)
    if den > 2**65:
        high = den // 2**65 + 1
        large = count_below(num, num * y_low + high, den, y_high - y_low + 1, high)
        if large:
            sys.exit(f"q={q}: {large} upper ends within 2^-65 below an integer")


def floor_log10_pow2(q):
    return (q * 1262611) >> 22


def floor_log10_three_quarters_pow2(q):
    return (q * 1262611 - 524031) >> 22


def floor_log2_pow10(n):
    return (n * 1741647) >> 19


def verify(table):
    for n in range(MIN_POWER_OF_TEN, MAX_POWER_OF_TEN + 1):
        num, den = power_of_ten(n)
        assert floor_log2_pow10(n) == floor_log2_fraction(num, den), n
    for q in range(MIN_Q, MAX_Q + 1):
        num, den = (2**q, 1) if q >= 0 else (1, 2**-q)
        assert floor_log10_pow2(q) == floor_log10_fraction(num, den), q
        assert floor_log10_three_quarters_pow2(q) == floor_log10_fraction(3 * num, 4 * den), q

    def shift(q, k):
        assert MIN_POWER_OF_TEN <= -k <= MAX_POWER_OF_TEN, q
        h = q + floor_log2_pow10(-k) + 1
        assert 1 <= h <= 4, (q, h)
        return h

    for q in range(MIN_Q, MAX_Q + 1):
        check_quick(q, table)
        # Boundaries 4c - 2, 4c, 4c + 2 are 2y for y from 2c - 1 to 2c + 1;
        # c runs over [2^52, 2^53) in a binade, and over [1, 2^53) at the
        # lowest exponent, which the subnormals share.
        k = floor_log10_pow2(q)
        h = shift(q, k)
        y_low = 1 if q == MIN_Q else 2 * 2**SIGNIFICAND_BITS - 1
        check_scaling(q, k, y_low, 4 * 2**SIGNIFICAND_BITS - 1, h, f"q={q}")
        if q > MIN_Q:
            # A power of two above the first binade: its lower neighbour is
            # half as far, the boundaries are 4c - 1, 4c, 4c + 2 for c =
            # 2^52, and k is taken for 3/4 2^q. Checked one by one.
            k = floor_log10_three_quarters_pow2(q)
            h = shift(q, k)
            num, den = exact_fraction(q - 1, k)  # x * 2^q * 10^-k
            c = 2**SIGNIFICAND_BITS
            for x in (4 * c - 1, 4 * c, 4 * c + 2):
                assert x << h < 2**59
                frac = x * num % den
                if EXACT_LOW_Q <= q <= EXACT_HIGH_Q:
                    good = frac == 0 or frac * 2**64 >= den
                else:
                    good = frac != 0 and (den - frac) * 2**69 >= den
                if not good:
                    sys.exit(f"q={q} x={x}: fraction too close to an integer")


def main():
    self_test()
    entries = {}
    for q in range(MIN_EXPONENT, MAX_EXPONENT + 1):
        value = leading_bits(q)
        assert 1 << 127 <= value < 1 << 128
        # The reader computes floor(log2(10^q)) as (q * 217706) >> 16.
        assert (q * 217706) >> 16 == binary_power(q), q
        entries[q] = value
    # The writer's g(n) is entry n plus one, with no carry out of the low word.
    table = {}
    for n in range(MIN_POWER_OF_TEN, MAX_POWER_OF_TEN + 1):
        assert entries[n] & (2**64 - 1) != 2**64 - 1, n
        table[n - MIN_POWER_OF_TEN] = entries[n] + 1
        assert table[n - MIN_POWER_OF_TEN] == scaled_power_of_ten(n), n
    verify(table)
    out = sys.stdout
    out.write("// The 128 leading bits of 5^q, truncated, for the number reader and the\n")
    out.write("// number writer. Generated by tools/gen_powers_of_five.py, which also\n")
    out.write("// proves the entries precise enough for both; do not edit by hand.\n")
    out.write("#pragma once\n\n#include <cstdint>\n\nnamespace strandel::json {\n\n")
    out.write("// Entry q - kMinPowerOfFive is floor(5^q * 2^s) for the s that puts it in\n")
    out.write("// [2^127, 2^128). 10^q has the same leading bits.\n")
    out.write(f"inline constexpr int kMinPowerOfFive = {MIN_EXPONENT};\n")
    out.write(f"inline constexpr int kMaxPowerOfFive = {MAX_EXPONENT};\n")
    out.write("// The powers of ten the shortest-digit search scales by: their entries\n")
    out.write("// plus one are 10^n rounded up into 128 bits, and their low words are\n")
    out.write("// never all ones.\n")
    out.write(f"inline constexpr int kMinPowerOfTen = {MIN_POWER_OF_TEN};\n")
    out.write(f"inline constexpr int kMaxPowerOfTen = {MAX_POWER_OF_TEN};\n")
    out.write("// Only for binary exponents q in this range can a scaled boundary\n")
    out.write("// x 2^q 10^-k (x below 2^55) be an integer; there its fraction is a\n")
    out.write("// multiple of 2^-64 or coarser, elsewhere it is never zero.\n")
    out.write(f"inline constexpr int kExactScalingLowExponent = {EXACT_LOW_Q};\n")
    out.write(f"inline constexpr int kExactScalingHighExponent = {EXACT_HIGH_Q};\n\n")
    out.write("struct PowerOfFive {\n  uint64_t high;\n  uint64_t low;\n};\n\n")
    out.write(f"inline constexpr PowerOfFive kPowersOfFive[{MAX_EXPONENT - MIN_EXPONENT + 1}] = {{\n")
    values = [entries[q] for q in range(MIN_EXPONENT, MAX_EXPONENT + 1)]
    for i in range(0, len(values), 2):
        pair = values[i : i + 2]
        text = " ".join(f"{{0x{g >> 64:016x}, 0x{g & (2**64 - 1):016x}}}," for g in pair)
        out.write(f"    {text}\n")
    out.write("};\n\n}  // namespace strandel::json\n")


if __name__ == "__main__":
    main()
