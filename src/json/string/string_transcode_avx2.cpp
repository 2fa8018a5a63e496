// Transcoding string bodies in blocks of 32 bytes with AVX2: the stops of a
// block (the bytes the writer escapes, the escapes not kept as they stand,
// U+2028 and U+2029) are found in a few vector steps, its UTF-8 is checked
// whole, and everything between stops is copied by one store. The code is
// compiled for AVX2 function by function, so that nothing of it can stand
// in for the baseline code of another file; it runs only where the CPU has
// AVX2 (cpu::supportedSimdLevel).
#include "json/string/string_transcode_steps.h"

#if defined(STRANDEL_AVX2_PATHS)

#include <immintrin.h>

#define STRANDEL_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))

namespace strandel::json::transcode_detail {

namespace {

using Nibbles = std::array<uint8_t, 16>;

// A set of bytes below 0x80 as two tables of 16 by the high and the low
// half of a byte: each high half has its own bit, set in the low halves
// it goes with, so that a byte is in the set exactly when both lookups
// share a bit. Bytes from 0x80 up find no bit.
struct ByteSetNibbles {
  Nibbles byHigh{};
  Nibbles byLow{};
};
template <typename InSet>
constexpr ByteSetNibbles makeByteSetNibbles(InSet inSet) {
  ByteSetNibbles tables;
  for (int high = 0; high < 8; ++high) {
    const auto bit = static_cast<uint8_t>(1u << high);
    for (int low = 0; low < 16; ++low) {
      if (!inSet(static_cast<uint8_t>(high << 4 | low))) continue;
      tables.byHigh[high] = bit;
      tables.byLow[low] |= bit;
    }
  }
  return tables;
}
// The bytes that stop a copy: those escaped on output.
constexpr ByteSetNibbles kStopNibbles =
    makeByteSetNibbles([](uint8_t byte) { return hasClass(byte, byte_class::kEscapedInOutput); });
// The letters of the one-letter escapes kept as they stand.
constexpr ByteSetNibbles kKeptLetterNibbles =
    makeByteSetNibbles([](uint8_t byte) { return kEscapeKind[byte] == kKeptLetter; });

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
constexpr Nibbles kByPreviousHigh = {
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
constexpr uint8_t kAnyLow = kLeadNotFollowed | kStrayContinuation | kTwoContinuations;
constexpr Nibbles kByPreviousLow = {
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
constexpr uint8_t kAnyContinuation = kStrayContinuation | kOverlong2 | kTwoContinuations;
constexpr Nibbles kByHigh = {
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

STRANDEL_TARGET_AVX2 inline __m256i load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
STRANDEL_TARGET_AVX2 inline void store32(char* o, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
}
// A table of 16 in both halves of a vector: the byte shuffle looks up
// within each half.
STRANDEL_TARGET_AVX2 inline __m256i nibbleTable(const Nibbles& table) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}
STRANDEL_TARGET_AVX2 inline uint32_t laneBits(__m256i lanes) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(lanes));
}

// The bits of the bytes of a block in the set `tables` describes, from
// the high and low halves of its bytes.
[[gnu::always_inline]] STRANDEL_TARGET_AVX2 inline uint32_t inByteSet(const ByteSetNibbles& tables,
                                                                      __m256i highNibbles,
                                                                      __m256i lowNibbles) {
  const __m256i shared =
      _mm256_and_si256(_mm256_shuffle_epi8(nibbleTable(tables.byHigh), highNibbles),
                       _mm256_shuffle_epi8(nibbleTable(tables.byLow), lowNibbles));
  return ~laneBits(_mm256_cmpeq_epi8(shared, _mm256_setzero_si256()));
}

// The stops of a block, a bit per byte, and how far it is copied after its
// last stop: as with the SSE2 blocks.
struct Avx2Stops {
  uint32_t stops;
  size_t limit;
  // Whether the block is well-formed UTF-8 up to `limit`: then its only
  // stops from 0x80 up are the leads of U+2028 and U+2029; else every byte
  // from 0x80 up is a stop, taken by the exact step.
  bool wellFormed;
};

// The stops of the 32 bytes `v` at `block`. With `kLookAhead` the bytes
// past the block that an escape in it takes may be loaded, and the escapes
// kept as they stand are no stops.
template <bool kLookAhead>
[[gnu::always_inline]] STRANDEL_TARGET_AVX2 inline Avx2Stops blockStops(const uint8_t* block,
                                                                        __m256i v) {
  const __m256i lowHalf = _mm256_set1_epi8(0x0F);
  const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi16(v, 4), lowHalf);
  const __m256i lowNibbles = _mm256_and_si256(v, lowHalf);
  Avx2Stops found{inByteSet(kStopNibbles, highNibbles, lowNibbles), 32, true};
  const uint32_t high = laneBits(v);
  if (high != 0) {
    // The three bytes before each byte; a block starts where a character
    // does, so what comes before it counts as ASCII.
    const __m256i before = _mm256_permute2x128_si256(v, v, 0x08);
    const __m256i prev1 = _mm256_alignr_epi8(v, before, 15);
    const __m256i prev2 = _mm256_alignr_epi8(v, before, 14);
    const __m256i prev3 = _mm256_alignr_epi8(v, before, 13);
    const __m256i pairs = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(nibbleTable(kByPreviousHigh),
                                _mm256_and_si256(_mm256_srli_epi16(prev1, 4), lowHalf)),
            _mm256_shuffle_epi8(nibbleTable(kByPreviousLow), _mm256_and_si256(prev1, lowHalf))),
        _mm256_shuffle_epi8(nibbleTable(kByHigh), highNibbles));
    // Two continuation bytes in a row are right exactly where a lead of
    // three bytes or more two back, or of four three back, wants them.
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth =
        _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i wanted =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i wrong = _mm256_xor_si256(pairs, wanted);
    if (_mm256_testz_si256(wrong, wrong)) {
      // U+2028 and U+2029 (E2 80 A8, E2 80 A9) are the stops among
      // well-formed characters: found by their last bytes, so that those
      // whose sequence reaches past the block are left to the next one.
      const __m256i separators = _mm256_and_si256(
          _mm256_and_si256(
              _mm256_cmpeq_epi8(prev2, _mm256_set1_epi8(static_cast<char>(kSeparatorLead))),
              _mm256_cmpeq_epi8(prev1, _mm256_set1_epi8(static_cast<char>(kSeparatorMiddle)))),
          _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x01)),
                            _mm256_set1_epi8(static_cast<char>(kLineSeparatorLast | 1))));
      found.stops |= laneBits(separators) >> 2;
    } else {
      found.stops |= high;
      found.wellFormed = false;
    }
    // A lead whose sequence reaches past the block is left to the next
    // one; until then its missing bytes were not looked for. The leads of
    // two bytes or more in the last byte, of three or more in the one
    // before and of four in the one before that, told without a branch:
    // whether a block ends inside a character is as random as the text.
    const __m256i leadFrom =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0),
                         static_cast<char>(0xE0), static_cast<char>(0xC0));
    const uint32_t reaching = laneBits(_mm256_cmpeq_epi8(_mm256_max_epu8(v, leadFrom), v)) >> 29;
    found.limit = 29 + static_cast<size_t>(__builtin_ctz(reaching | 8));
  }
  if (kLookAhead) {
    const uint32_t backslashes = laneBits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\')));
    if (backslashes != 0) {
      // The kept one-letter escapes are told by their letters' bits; only
      // the others (those of "u" above all) are looked at one by one.
      const uint32_t letters = inByteSet(kKeptLetterNibbles, highNibbles, lowNibbles);
      const auto kept = static_cast<uint32_t>(
          keptEscapes<32>(block, escapeStarts(backslashes), letters, &found.limit));
      found.stops &= ~(kept | kept << 1);
    }
  }
  return found;
}

// The bytes from the start of a block that looking into its escapes may
// load: the six of an escape whose backslash is the block's last byte.
constexpr ptrdiff_t kLookAheadRoom = 31 + 6;

// Transcodes 32 bytes at a time while `kMargin` bytes are left at the start
// of a block, and returns kGoOn when fewer are, or the step that ended the
// body. Each run up to a stop is copied by storing 32 bytes from its start:
// the room for the bytes not yet read leaves space for it. Far from the end
// (64 bytes left) the bytes after any stop in a block are there to load;
// near it, the end is looked at after each stop.
template <bool kFar>
STRANDEL_TARGET_AVX2 Step transcodeBlocks(const uint8_t** at, const uint8_t* end, char** out) {
  constexpr ptrdiff_t kMargin = kFar ? 64 : 32;
  const uint8_t* p = *at;
  char* o = *out;
  Step step = Step::kGoOn;
  while (end - p >= kMargin) {
    const uint8_t* const block = p;
    char* const written = o;
    const __m256i v = load32(block);
    store32(written, v);
    // Near the end, escapes are looked into while the bytes of any escape
    // in the block are there to load.
    const Avx2Stops found = kFar || end - block >= kLookAheadRoom ? blockStops<true>(block, v)
                                                                  : blockStops<false>(block, v);
    uint32_t stops = found.stops;
    // The stops in turn, as in the SSE2 blocks: `pos` is the offset in the
    // block, `outPos` in the text written for it.
    size_t pos = 0;
    size_t outPos = 0;
    bool leave = false;
    while (stops != 0) {
      const auto next = static_cast<size_t>(__builtin_ctz(stops));
      outPos += next - pos;
      pos = next;
      const uint8_t byte = block[pos];
      if (kQuick.length[byte] != 0) {
        std::memcpy(written + outPos, kQuick.text[byte].data(), 8);
        outPos += kQuick.length[byte];
        ++pos;
        stops &= stops - 1;
      } else if (byte >= 0x80 && found.wellFormed) {
        writeSeparatorEscape(written + outPos, block[pos + 2]);
        outPos += 6;
        pos += 3;
        stops &= stops - 1;
      } else {
        const uint8_t* in = block + pos;
        char* to = written + outPos;
        step = transcodeOne(&in, end, &to);
        pos = static_cast<size_t>(in - block);
        outPos = static_cast<size_t>(to - written);
        if (step != Step::kGoOn || pos >= 32) {
          leave = true;
          break;
        }
        stops &= ~uint32_t{0} << pos;
      }
      if (!kFar && end - (block + pos) < 32) {
        leave = true;
        break;
      }
      store32(written + outPos, load32(block + pos));
    }
    if (!leave && pos < found.limit) {
      outPos += found.limit - pos;
      pos = found.limit;
    }
    p = block + pos;
    o = written + outPos;
    if (step == Step::kRepaired) {
      step = Step::kGoOn;
    } else if (step != Step::kGoOn) {
      break;
    }
  }
  *at = p;
  *out = o;
  return step;
}

}  // namespace

STRANDEL_TARGET_AVX2 Step transcodeBlocksAvx2(const uint8_t** at, const uint8_t* end, char** out) {
  const Step step = transcodeBlocks<true>(at, end, out);
  return step == Step::kGoOn ? transcodeBlocks<false>(at, end, out) : step;
}

}  // namespace strandel::json::transcode_detail

#endif
