// The stops of a block for the string transcoder's loop: the bytes at
// which copying the block as it stands must stop, each at the start of a
// character or an escape that is not written as it stands. Two ways, both
// written over the block interface (json/simd/block.h): widths with a
// table lookup check a block's UTF-8 whole, by pairs of bytes, and stop
// only at U+2028 and U+2029 among well-formed characters; widths without
// one settle the usual sequences by their count of continuation bytes and
// stop at every other byte from 0x80 up. Only string_transcode.cpp
// includes it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "json/simd/block.h"
#include "json/string/string_transcode_steps.h"

namespace strandel::json::transcode_detail {

// Where the copy of a block as it stands must stop, a bit per byte: every
// backslash, and each other byte that begins a character not written as
// it stands; everything between such a start and the next stop is written
// unchanged. The loop takes the stops in order, and drops those inside an
// escape it has taken (the letter of "\\" is a backslash too).
template <typename Bits>
struct BlockStops {
  Bits stops;
  // How far the block is copied after its last stop: the block's size, or
  // the start of a character that reaches past the block.
  size_t limit;
  // Whether the block is well-formed UTF-8 up to `limit` (only where it
  // was checked whole): then its only stops from 0x80 up are the leads of
  // U+2028 and U+2029; else every byte from 0x80 up that is not settled is
  // a stop, taken by the exact step (where it was checked whole, the loop
  // takes such a block a character at a time).
  bool wellFormed;
};

// ---- Without a table lookup: stops by the count of continuation bytes.

// Of the bytes from 0x80 up in the block `v` (the bits of `high`), the
// stops. Only the sequences from the leads C2 to DF, E1, E3 to EC, EE and
// EF are checked here, by their count of continuation bytes, which
// settles them; the other leads are stops themselves, and so is every byte
// that is not part of a well-formed sequence. Lowers *limit to a lead
// whose sequence reaches past the block.
template <typename Block>
[[gnu::always_inline]] inline typename Block::Bits utf8Stops(Block v, typename Block::Bits high,
                                                            size_t* limit) {
  using Bits = typename Block::Bits;
  constexpr size_t kBlock = Block::kBytes;
  // Bits past the block are looked at below: three of them.
  static_assert(kBlock + 3 <= 8 * sizeof(Bits));
  // Compared as signed bytes, those from 0x80 up are the negative ones, in
  // their order.
  auto above = [&](uint8_t byte) { return v.signedAbove(static_cast<int8_t>(byte)).bits(); };
  const Bits lead = above(0xBF) & high;   // from C0 up
  const Bits lead3 = above(0xDF) & high;  // from E0 up: leads of three bytes or more
  // Leads the count of continuation bytes does not settle: C0 and C1 begin
  // only overlong forms; after E0, ED, F0 and F4 the second byte has a
  // narrower range; E2 begins U+2028 and U+2029; from F5 up no sequence
  // begins.
  const Block c0c1 = v.orEach(0x01).eq(0xC1);
  const Block e0e2 = v.orEach(0x02).eq(0xE2);
  const Block ed = v.eq(0xED);
  const Bits odd = ((c0c1 | e0e2 | ed).bits() | above(0xEF)) & high;
  constexpr Bits kAll = (Bits{1} << kBlock) - 1;
  const Bits continuation = high & ~lead;
  const Bits claimed = lead << 1 | lead3 << 2;
  // A lead in the last byte, or of three bytes in the one before, reaches
  // past the block.
  if (claimed > kAll) *limit = lead >> (kBlock - 1) != 0 ? kBlock - 1 : kBlock - 2;
  // Quickly: every continuation byte is claimed by a lead before it, and
  // no lead is odd.
  if (((claimed & kAll) ^ continuation) == 0 && odd == 0) return 0;
  // Bytes past the block count as continuation bytes here.
  const Bits follows = continuation | Bits{7} << kBlock;
  const Bits incomplete = (lead & ~(follows >> 1)) | (lead3 & ~(follows >> 2));
  const Bits stray = continuation & ~claimed;
  return odd | incomplete | stray;
}

// The stops of the block `v`: the ASCII bytes escaped on output (each
// backslash among them), and the bytes from 0x80 up utf8Stops finds.
template <typename Block>
[[gnu::always_inline]] inline BlockStops<typename Block::Bits> stopsByCount(Block v) {
  using Bits = typename Block::Bits;
  constexpr size_t kBlock = Block::kBytes;
  const Bits notVerbatimBytes = notVerbatim(v).bits();
  const Bits high = v.bits();
  BlockStops<Bits> found{notVerbatimBytes, kBlock, false};
  if (high != 0) found.stops = (notVerbatimBytes & ~high) | utf8Stops(v, high, &found.limit);
  return found;
}

// ---- With a table lookup: the block's UTF-8 checked whole.

using Nibbles = std::array<uint8_t, 16>;

// Sets of bytes below 0x80 as two tables of 16, by the high and the low
// half of a byte: each set has a bit of its own, in the entries of its
// bytes' high halves and of their low halves, so that a byte is in a set
// exactly when both lookups have its bit. For that, a set holds every
// byte made of one of its high halves and one of its low halves. Bytes
// from 0x80 up find no bit.
struct ClassNibbles {
  Nibbles byHigh{};
  Nibbles byLow{};
};
struct HalvesSet {
  uint8_t bit;
  uint16_t highs, lows;  // a bit for each high half and each low half
};
// The stops have the bits from kStopClassesFrom up, so that a byte is one
// exactly when its classes are at least that: one saturating add tells.
enum ByteClassBit : uint8_t {
  kLetterRtBit = 0x01,
  kLetterBfnBit = 0x02,
  kControlBit = 0x04,
  kAmpersandBit = 0x08,
  kAngleBracketBit = 0x10,
  kQuoteBit = 0x20,
  kBackslashBit = 0x40,
};
inline constexpr uint8_t kStopClassesFrom = kControlBit;
inline constexpr std::array<HalvesSet, 7> kClassSets = {{
    {kControlBit, 0x0003, 0xFFFF},                          // the control bytes
    {kQuoteBit, 1 << 2, 1 << 0x2},                          // "
    {kAmpersandBit, 1 << 2, 1 << 0x6},                      // &
    {kAngleBracketBit, 1 << 3, 1 << 0xC | 1 << 0xE},        // < >
    {kBackslashBit, 1 << 5, 1 << 0xC},                      // backslash
    {kLetterBfnBit, 1 << 6, 1 << 0x2 | 1 << 0x6 | 1 << 0xE},  // b f n
    {kLetterRtBit, 1 << 7, 1 << 0x2 | 1 << 0x4},            // r t
}};
constexpr ClassNibbles makeClassNibbles() {
  ClassNibbles tables;
  for (const HalvesSet& set : kClassSets) {
    for (int half = 0; half < 16; ++half) {
      if (set.highs >> half & 1) tables.byHigh[half] |= set.bit;
      if (set.lows >> half & 1) tables.byLow[half] |= set.bit;
    }
  }
  return tables;
}
inline constexpr ClassNibbles kClassNibbles = makeClassNibbles();
// The letters of the one-letter escapes kept as they stand; the bytes that
// stop a copy are those escaped on output. Both checked here.
inline constexpr uint8_t kKeptLetterClasses =
    kQuoteBit | kBackslashBit | kLetterBfnBit | kLetterRtBit;
constexpr bool classesMatchTheirSets() {
  for (int byte = 0; byte < 256; ++byte) {
    const uint8_t classes =
        byte < 0x80 ? kClassNibbles.byHigh[byte >> 4] & kClassNibbles.byLow[byte & 0xF] : 0;
    const auto b = static_cast<uint8_t>(byte);
    if ((classes >= kStopClassesFrom) != hasClass(b, byte_class::kEscapedInOutput)) return false;
    if (((classes & kKeptLetterClasses) != 0) != (kEscapeKind[b] == kKeptLetter)) return false;
  }
  return true;
}
static_assert(classesMatchTheirSets());

// UTF-8 is checked by pairs of bytes: a byte and the one before it, looked
// up by the previous byte's high half, its low half and the byte's high
// half, with a bit for each way a pair can be wrong; a pair is wrong when
// all three lookups share a bit.
enum PairError : uint8_t {
  kLeadNotFollowed = 0x01,      // a lead, then no continuation byte
  kStrayContinuation = 0x02,    // an ASCII byte, then a continuation byte
  kOverlong3 = 0x04,            // E0 80..9F
  kAboveMax = 0x08,             // F4 90..BF, F5..FF 90..BF
  kSurrogate = 0x10,            // ED A0..BF
  kOverlong2 = 0x20,            // C0..C1, then a continuation byte
  kOverlong4OrAboveMax = 0x40,  // F0 80..8F, F5..FF 80..8F
  kTwoContinuations = 0x80,     // right only as the third or fourth byte
};
// clang-format off
inline constexpr Nibbles kByPreviousHigh = {
    // 0 to 7: ASCII
    kStrayContinuation, kStrayContinuation, kStrayContinuation, kStrayContinuation,
    kStrayContinuation, kStrayContinuation, kStrayContinuation, kStrayContinuation,
    // 8 to B: continuation bytes
    kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,
    // C, D: leads of two bytes
    kLeadNotFollowed | kOverlong2, kLeadNotFollowed,
    // E: of three, F: of four
    kLeadNotFollowed | kOverlong3 | kSurrogate,
    kLeadNotFollowed | kAboveMax | kOverlong4OrAboveMax};
inline constexpr uint8_t kAnyLow = kLeadNotFollowed | kStrayContinuation | kTwoContinuations;
inline constexpr Nibbles kByPreviousLow = {
    kAnyLow | kOverlong3 | kOverlong2 | kOverlong4OrAboveMax,  // C0, E0, F0
    kAnyLow | kOverlong2,                                      // C1
    kAnyLow, kAnyLow,
    kAnyLow | kAboveMax,                                       // F4
    kAnyLow | kAboveMax | kOverlong4OrAboveMax,                // F5 to FF
    kAnyLow | kAboveMax | kOverlong4OrAboveMax,
    kAnyLow | kAboveMax | kOverlong4OrAboveMax,
    kAnyLow | kAboveMax | kOverlong4OrAboveMax,
    kAnyLow | kAboveMax | kOverlong4OrAboveMax,
    kAnyLow | kAboveMax | kOverlong4OrAboveMax,
    kAnyLow | kAboveMax | kOverlong4OrAboveMax,
    kAnyLow | kAboveMax | kOverlong4OrAboveMax,
    kAnyLow | kAboveMax | kOverlong4OrAboveMax | kSurrogate,   // ED
    kAnyLow | kAboveMax | kOverlong4OrAboveMax,
    kAnyLow | kAboveMax | kOverlong4OrAboveMax};
inline constexpr uint8_t kAnyContinuation = kStrayContinuation | kOverlong2 | kTwoContinuations;
inline constexpr Nibbles kByHigh = {
    // 0 to 7: ASCII
    kLeadNotFollowed, kLeadNotFollowed, kLeadNotFollowed, kLeadNotFollowed,
    kLeadNotFollowed, kLeadNotFollowed, kLeadNotFollowed, kLeadNotFollowed,
    // 8 to B: continuation bytes
    kAnyContinuation | kOverlong3 | kOverlong4OrAboveMax,  // 80..8F
    kAnyContinuation | kOverlong3 | kAboveMax,             // 90..9F
    kAnyContinuation | kAboveMax | kSurrogate,             // A0..AF
    kAnyContinuation | kAboveMax | kSurrogate,             // B0..BF
    // C to F: leads
    kLeadNotFollowed, kLeadNotFollowed, kLeadNotFollowed, kLeadNotFollowed};
// clang-format on

// Each byte of a block from which a lead reaches past it when it stands
// in the last three bytes: of two bytes or more in the last byte, of
// three or more in the one before and of four in the one before that.
template <size_t kBytes>
inline constexpr std::array<uint8_t, kBytes> kReachingLeadFrom = [] {
  std::array<uint8_t, kBytes> from{};
  for (uint8_t& byte : from) byte = 0xFF;
  from[kBytes - 3] = 0xF0;
  from[kBytes - 2] = 0xE0;
  from[kBytes - 1] = 0xC0;
  return from;
}();

// The bytes of the blocks stopsByCheck compares and looks up with, for
// blocks of kBytes.
template <size_t kBytes>
struct CheckBytes {
  using Row = std::array<uint8_t, kBytes>;
  alignas(kBytes) Row lowHalf;              // 0x0F
  alignas(kBytes) Row classHigh, classLow;  // kClassNibbles
  alignas(kBytes) Row stopsFrom;            // 0x80 - kStopClassesFrom
  alignas(kBytes) Row keptLetterClasses;
  alignas(kBytes) Row below0x80;  // 0x7F
  alignas(kBytes) Row previousHigh, previousLow, byHigh;
  alignas(kBytes) Row past3, past4;  // what leads of three and four bytes are above 0x80
  alignas(kBytes) Row top;           // 0x80, also the middle byte of U+2028 and U+2029
  alignas(kBytes) Row separatorLead, one, paragraphLast;
  alignas(kBytes) Row backslash;
  alignas(kBytes) Row reachingLeadFrom;
};
template <size_t kBytes>
constexpr CheckBytes<kBytes> makeCheckBytes() {
  using Row = std::array<uint8_t, kBytes>;
  auto splat = [](uint8_t byte) {
    Row row{};
    for (uint8_t& b : row) b = byte;
    return row;
  };
  // A table of 16 in each 16 bytes, for lookup16.
  auto table = [](const Nibbles& nibbles) {
    Row row{};
    for (size_t i = 0; i < kBytes; ++i) row[i] = nibbles[i % 16];
    return row;
  };
  return {splat(0x0F),
          table(kClassNibbles.byHigh),
          table(kClassNibbles.byLow),
          splat(0x80 - kStopClassesFrom),
          splat(kKeptLetterClasses),
          splat(0x7F),
          table(kByPreviousHigh),
          table(kByPreviousLow),
          table(kByHigh),
          splat(0xE0 - 0x80),
          splat(0xF0 - 0x80),
          splat(0x80),
          splat(kSeparatorLead),
          splat(0x01),
          splat(kLineSeparatorLast | 1),
          splat('\\'),
          kReachingLeadFrom<kBytes>};
}
template <size_t kBytes>
inline constexpr CheckBytes<kBytes> kCheckBytes = makeCheckBytes<kBytes>();
// Where they are, read as memory the compiler knows nothing of: seen
// through, each constant would be built from an integer register (a splat
// in three instructions) at every start of the loop, where a load takes one.
template <size_t kBytes>
inline const CheckBytes<kBytes>* const volatile kCheckBytesAt = &kCheckBytes<kBytes>;

// The blocks stopsByCheck compares and looks up with, loaded once before
// the block loop from CheckBytes (pinned, so that none is built anew for
// each block).
template <typename Block>
struct CheckConstants {
  Block lowHalf;
  Block classHigh, classLow;
  Block stopsFrom;
  Block keptLetterClasses;
  Block below0x80;
  Block previousHigh, previousLow, byHigh;
  Block past3, past4;
  Block top;
  Block separatorLead, one, paragraphLast;
  Block backslash;
  Block reachingLeadFrom;

  // Inlined, as all code between a width's methods and its entry points.
  [[gnu::always_inline]] static Block row(const std::array<uint8_t, Block::kBytes>& bytes) {
    return Block::load(bytes.data()).pinned();
  }
  [[gnu::always_inline]] static CheckConstants make() {
    const CheckBytes<Block::kBytes>& b = *kCheckBytesAt<Block::kBytes>;
    return {row(b.lowHalf),       row(b.classHigh),         row(b.classLow),
            row(b.stopsFrom),     row(b.keptLetterClasses), row(b.below0x80),
            row(b.previousHigh),  row(b.previousLow),       row(b.byHigh),
            row(b.past3),         row(b.past4),             row(b.top),
            row(b.separatorLead), row(b.one),               row(b.paragraphLast),
            row(b.backslash),     row(b.reachingLeadFrom)};
  }
};

// The bits of the bytes of a block whose classes (from the lookups of
// kClassNibbles) share a bit with `wanted`.
template <typename Block>
[[gnu::always_inline]] inline typename Block::Bits inClasses(Block classes, Block wanted,
                                                             Block below0x80) {
  // Adding 0x7F sets the top bit of every byte but 0.
  return (classes & wanted).saturatingPlus(below0x80).bits();
}

// The stops of the block `v`, with the blocks of `k`.
template <typename Block>
[[gnu::always_inline]] inline BlockStops<typename Block::Bits> stopsByCheck(
    Block v, const CheckConstants<Block>& k) {
  using Bits = typename Block::Bits;
  constexpr size_t kBlock = Block::kBytes;
  const Block highNibbles = v.highNibbles(k.lowHalf);
  // The lookup by the low half takes the bytes themselves: those from 0x80
  // up find 0 there, as in no class.
  const Block classes = highNibbles.lookup16(k.classHigh) & v.lookup16(k.classLow);
  BlockStops<Bits> found{classes.saturatingPlus(k.stopsFrom).bits(), kBlock, true};
  // In the order that lets go of each block soonest, so that fewer are
  // held in registers at once.
  const Bits backslashes = v.eq(k.backslash).bits();
  if (backslashes != 0) {
    // The escapes kept as they stand whose letter is in the block are no
    // stops, nor are their letters; the others are taken at their
    // backslash. Without two backslashes in a row, each begins an escape.
    const Bits starts = (backslashes & backslashes << 1) == 0
                            ? backslashes
                            : static_cast<Bits>(escapeStarts(backslashes));
    const Bits kept = starts & inClasses(classes, k.keptLetterClasses, k.below0x80) >> 1;
    found.stops &= ~(kept | kept << 1);
  }
  const Bits high = v.bits();
  if (high != 0) {
    // A lead whose sequence reaches past the block is left to the next
    // one; until then its missing bytes were not looked for. Told without
    // a branch: whether a block ends inside a character is as random as
    // the text.
    // The count of trailing zeros of none of them is kBlock, the whole block.
    static_assert(8 * sizeof(Bits) == kBlock);
    const Bits reaching = v.atLeast(k.reachingLeadFrom).bits() & Bits{7} << (kBlock - 3);
    found.limit = static_cast<size_t>(std::countr_zero(reaching));
    // The three bytes before each byte; a block starts where a character
    // does, so what comes before it counts as ASCII.
    const Block prev1 = v.template before<1>();
    const Block prev2 = v.template before<2>();
    // U+2028 and U+2029 (E2 80 A8, E2 80 A9) are the stops among
    // well-formed characters: found by their last bytes, so that those
    // whose sequence reaches past the block are left to the next one.
    const Bits separators =
        (prev2.eq(k.separatorLead) & prev1.eq(k.top) & (v | k.one).eq(k.paragraphLast)).bits();
    const Block pairs = prev1.highNibbles(k.lowHalf).lookup16(k.previousHigh) &
                        prev1.lowNibbles(k.lowHalf).lookup16(k.previousLow) &
                        highNibbles.lookup16(k.byHigh);
    // Two continuation bytes in a row are right exactly where a lead of
    // three bytes or more two back, or of four three back, wants them.
    const Block wanted =
        (prev2.saturatingMinus(k.past3) | v.template before<3>().saturatingMinus(k.past4)) &
        k.top;
    if ((pairs ^ wanted).none()) {
      found.stops |= separators >> 2;
    } else {
      found.stops |= high;
      found.wellFormed = false;
    }
  }
  return found;
}

// What blockStops needs made before the loop: the constants of the check
// where the width has a table lookup, else nothing.
struct NoConstants {
  [[gnu::always_inline]] static NoConstants make() { return {}; }
};
template <typename Block>
using StopConstants = std::conditional_t<Block::kLookup16, CheckConstants<Block>, NoConstants>;

// The stops of the block `v` at `block`, the way its width has.
template <typename Block>
[[gnu::always_inline]] inline BlockStops<typename Block::Bits> blockStops(
    Block v, const StopConstants<Block>& constants) {
  if constexpr (Block::kLookup16) {
    return stopsByCheck<Block>(v, constants);
  } else {
    return stopsByCount<Block>(v);
  }
}

}  // namespace strandel::json::transcode_detail
