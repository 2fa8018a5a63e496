// Byte classes of JSON text: the one table that says which bytes are white
// space, digits, structural, what ends a string body and what a written
// string must escape, and the block kernels that apply the same rules a
// block at a time, at every width (tests check every kernel at every width
// against the table).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "json/simd/block.h"

namespace strandel::json {

namespace byte_class {
enum : uint8_t {
  kSpace = 1,             // white space inside JSON text: space, tab, line feed, carriage return
  kDigit = 2,             // '0' to '9'
  kStructural = 4,        // '{', '}', '[', ']', ':', ','
  kEndsStringBody = 8,    // '"', '\\' and the control bytes below 0x20
  kEscapedInOutput = 16,  // written as an escape: below 0x20, '"', '\\', '<', '>', '&'
  kVerbatim = 32,         // ASCII written as itself: 0x20 to 0x7F but those escaped
  kStartsNumber = 64,     // '-' and '0' to '9'
};

constexpr std::array<uint8_t, 256> makeTable() {
  std::array<uint8_t, 256> table{};
  for (int b : {' ', '\t', '\n', '\r'}) table[b] |= kSpace;
  for (int b = '0'; b <= '9'; ++b) table[b] |= kDigit | kStartsNumber;
  table['-'] |= kStartsNumber;
  for (int b : {'{', '}', '[', ']', ':', ','}) table[b] |= kStructural;
  for (int b = 0; b < 0x20; ++b) table[b] |= kEndsStringBody | kEscapedInOutput;
  for (int b : {'"', '\\'}) table[b] |= kEndsStringBody | kEscapedInOutput;
  for (int b : {'<', '>', '&'}) table[b] |= kEscapedInOutput;
  for (int b = 0x20; b < 0x80; ++b) {
    if ((table[b] & kEscapedInOutput) == 0) table[b] |= kVerbatim;
  }
  return table;
}
inline constexpr std::array<uint8_t, 256> kTable = makeTable();
}  // namespace byte_class

constexpr bool hasClass(uint8_t byte, uint8_t classes) {
  return (byte_class::kTable[byte] & classes) != 0;
}

// The four white-space bytes of JSON text.
constexpr bool isJsonSpace(uint8_t byte) { return hasClass(byte, byte_class::kSpace); }
constexpr bool isDigit(uint8_t byte) { return static_cast<uint8_t>(byte - '0') < 10; }
// True for the bytes a number literal starts with: a digit or a minus
// sign. One test, not two: which of them comes is as random as the data.
constexpr bool startsNumber(uint8_t byte) { return hasClass(byte, byte_class::kStartsNumber); }
constexpr bool isHexDigit(uint8_t byte) {
  return isDigit(byte) || static_cast<uint8_t>((byte | 0x20) - 'a') < 6;
}
// True for the bytes that end a run of plain string body: the quotation
// mark, the backslash and the control bytes below 0x20.
constexpr bool endsStringBody(uint8_t byte) { return hasClass(byte, byte_class::kEndsStringBody); }
// True for the ASCII bytes a written string holds as they are.
constexpr bool isVerbatim(uint8_t byte) { return hasClass(byte, byte_class::kVerbatim); }

// Eight bytes at a time: true when each byte of `word` is verbatim.
inline bool isVerbatimWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHigh = 0x8080808080808080;
  auto hasZeroByte = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const uint64_t control = (word - kOnes * 0x20) & ~word & kHigh;
  // '"' and '&' differ from 0x26 only in bit 2, '<' and '>' from 0x3E only in bit 1.
  const uint64_t quoteOrAmpersand = hasZeroByte((word | kOnes * 0x04) ^ (kOnes * 0x26));
  const uint64_t angle = hasZeroByte((word | kOnes * 0x02) ^ (kOnes * 0x3E));
  const uint64_t backslash = hasZeroByte(word ^ (kOnes * 0x5C));
  return ((word & kHigh) | control | quoteOrAmpersand | angle | backslash) == 0;
}

// A block at a time, at any width (json/simd/block.h): the bytes of
// `block` in the class.

// '"', '\\' and the control bytes.
template <typename Block>
[[gnu::always_inline]] inline Block stringBodyEnds(Block block) {
  return block.eq('"') | block.eq('\\') | block.atMost(0x1F);
}

// The bytes escaped in output: the control bytes, '"', '\\', '<', '>', '&'.
template <typename Block>
[[gnu::always_inline]] inline Block escapedInOutput(Block block) {
  // '"' (0x22) and '&' (0x26) are the bytes that become 0x26 with bit 2
  // set; '<' (0x3C) and '>' (0x3E) those that become 0x3E with bit 1 set.
  return block.atMost(0x1F) | block.orEach(0x04).eq(0x26) | block.orEach(0x02).eq(0x3E) |
         block.eq('\\');
}

// The bytes that are not verbatim: those escaped in output and those from 0x80 up.
template <typename Block>
[[gnu::always_inline]] inline Block notVerbatim(Block block) {
  // Compared as signed, the bytes below 0x20 and those from 0x80 up are
  // the ones below 0x20.
  return block.signedBelow(0x20) | block.orEach(0x04).eq(0x26) | block.orEach(0x02).eq(0x3E) |
         block.eq('\\');
}

// The bytes that end a run of plain ASCII string body: those that end a
// string body and those from 0x80 up.
template <typename Block>
[[gnu::always_inline]] inline Block endsPlainAscii(Block block) {
  // Compared as signed, the control bytes and those from 0x80 up are the
  // ones below 0x20.
  return block.eq('\\') | block.eq('"') | block.signedBelow(0x20);
}

// The first byte in [p, end) that ends a run of plain string body, or end.
inline const char* skipStringBody(const char* p, const char* end) {
  using Block = simd::Native;
  while (end - p >= static_cast<ptrdiff_t>(Block::kBytes)) {
    const auto mask = stringBodyEnds(Block::load(p)).bits();
    if (mask != 0) return p + __builtin_ctz(mask);
    p += Block::kBytes;
  }
  while (p < end && !endsStringBody(static_cast<uint8_t>(*p))) ++p;
  return p;
}

// The first byte in [p, end) that ends a run of plain ASCII string body:
// a byte that ends a string body (a quotation mark, a backslash, a control
// byte) or one from 0x80 up, and with kVerbatim every byte that is not
// verbatim; or end. These are the bytes that end a run taken over
// unchanged (kVerbatim: that the writer copies as it stands). Blocks are
// loaded while they end before `readable` (at least `end`).
template <bool kVerbatim>
[[gnu::always_inline]] inline const char* skipAsciiRun(const char* p, const char* end, const char* readable) {
  using Block = simd::Native;
  while (p < end && readable - p >= static_cast<ptrdiff_t>(Block::kBytes)) {
    const Block block = Block::load(p);
    const auto mask = (kVerbatim ? notVerbatim(block) : endsPlainAscii(block)).bits();
    if (mask != 0) {
      const char* found = p + __builtin_ctz(mask);
      return found < end ? found : end;
    }
    p += Block::kBytes;
  }
  if (p > end) return end;
  for (; p < end; ++p) {
    const auto byte = static_cast<uint8_t>(*p);
    if (kVerbatim ? !isVerbatim(byte) : endsStringBody(byte) || byte >= 0x80) return p;
  }
  return p;
}

[[gnu::always_inline]] inline const char* skipPlainAscii(const char* p, const char* end, const char* readable) {
  return skipAsciiRun<false>(p, end, readable);
}

[[gnu::always_inline]] inline const char* skipVerbatimAscii(const char* p, const char* end, const char* readable) {
  return skipAsciiRun<true>(p, end, readable);
}

// Eight bytes in memory order as one number: the first byte is the lowest.
inline uint64_t loadWord(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// How many of the bytes of `word` (loadWord), from the first on, are
// digits: 0 to 8. Each byte becomes its digit value when it is one; adding
// 0x76 then sets the top bit exactly for the others. A carry out of a byte
// that is no digit only reaches bytes after it, which do not count.
inline unsigned leadingDigits(uint64_t word) {
  const uint64_t values = word ^ 0x3030303030303030;
  const uint64_t others = ((values + 0x7676767676767676) | values) & 0x8080808080808080;
  return others == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(others)) / 8;
}

}  // namespace strandel::json
