// Transcoding string literal bodies to record text in one pass: the loop
// for the CPU's level is chosen once per body; runs that are written as
// they stand are found and copied in SSE2 blocks (AVX2 ones in
// string_transcode_avx2.cpp); escapes, the bytes the writer escapes and
// what may be ill-formed UTF-8 are taken one at a time, by the unescaping
// and escaping rules themselves.
#include "json/string/string_transcode.h"

#include <cstdint>

#include "json/string/string_transcode_steps.h"

namespace strandel::json {

namespace {

using namespace transcode_detail;

#if defined(__SSE2__)
inline __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store16(char* o, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v); }

// Where the copy of a block as it stands must stop, a bit per byte: each
// stop is at the start of a character or an escape, and everything between
// such a start and the next stop is written unchanged.
struct BlockStops {
  uint64_t stops;
  // How far the block is copied after its last stop: the block's size, or
  // the start of a character or escape that reaches past the block.
  size_t limit;
};

// Of the bytes from 0x80 up in the `kBlock` bytes at `block` (the bits of
// `high`), the stops. Only the sequences from the leads C2 to DF, E1, E3 to
// EC, EE and EF are checked here, by their count of continuation bytes,
// which settles them; the other leads are stops themselves, and so is
// every byte that is not part of a well-formed sequence. Lowers *limit to
// a lead whose sequence reaches past the block.
template <size_t kBlock>
[[gnu::always_inline]] inline uint64_t utf8Stops(const uint8_t* block, uint64_t high,
                                                 size_t* limit) {
  uint64_t lead = 0;   // from C0 up
  uint64_t lead3 = 0;  // from E0 up: leads of three bytes or more
  uint64_t odd = 0;    // leads the count of continuation bytes does not settle
  for (size_t h = 0; h < kBlock / 16; ++h) {
    const __m128i chunk = load16(block + 16 * h);
    // Compared as signed bytes, those from 0x80 up are the negative ones,
    // in their order.
    auto above = [&](int byte) {
      return uint64_t{laneMask(_mm_cmpgt_epi8(chunk, _mm_set1_epi8(static_cast<char>(byte))))}
             << 16 * h;
    };
    lead |= above(0xBF);
    lead3 |= above(0xDF);
    // C0 and C1 begin only overlong forms; after E0, ED, F0 and F4 the
    // second byte has a narrower range; E2 begins U+2028 and U+2029; from
    // F5 up no sequence begins.
    const __m128i c0c1 = _mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x01)),
                                        _mm_set1_epi8(static_cast<char>(0xC1)));
    const __m128i e0e2 = _mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x02)),
                                        _mm_set1_epi8(static_cast<char>(0xE2)));
    const __m128i ed = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(0xED)));
    odd |= (uint64_t{laneMask(_mm_or_si128(_mm_or_si128(c0c1, e0e2), ed))} << 16 * h) | above(0xEF);
  }
  lead &= high;
  lead3 &= high;
  odd &= high;
  constexpr uint64_t kAll = (uint64_t{1} << kBlock) - 1;
  const uint64_t continuation = high & ~lead;
  const uint64_t claimed = lead << 1 | lead3 << 2;
  // A lead in the last byte, or of three bytes in the one before, reaches
  // past the block.
  if (claimed > kAll) *limit = lead >> (kBlock - 1) != 0 ? kBlock - 1 : kBlock - 2;
  // Quickly: every continuation byte is claimed by a lead before it, and
  // no lead is odd.
  if (((claimed & kAll) ^ continuation) == 0 && odd == 0) return 0;
  // Bytes past the block count as continuation bytes here.
  const uint64_t follows = continuation | uint64_t{7} << kBlock;
  const uint64_t incomplete = (lead & ~(follows >> 1)) | (lead3 & ~(follows >> 2));
  const uint64_t stray = continuation & ~claimed;
  return odd | incomplete | stray;
}

// The stops of the `kBlock` (16 or 32) bytes at `block`: the ASCII bytes
// escaped on output, and the bytes from 0x80 up utf8Stops finds. With
// `kLookAhead`, the byte after the block may be loaded, and the escapes
// whose text is kept as it stands are no stops.
template <size_t kBlock, bool kLookAhead>
[[gnu::always_inline]] inline BlockStops blockStops(const uint8_t* block) {
  uint64_t notVerbatimBytes = 0;
  uint64_t high = 0;
  uint64_t backslashes = 0;
  for (size_t h = 0; h < kBlock / 16; ++h) {
    const __m128i chunk = load16(block + 16 * h);
    notVerbatimBytes |= uint64_t{laneMask(notVerbatim(chunk))} << 16 * h;
    high |= uint64_t{laneMask(chunk)} << 16 * h;
    if (kLookAhead) {
      backslashes |= uint64_t{laneMask(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\')))} << 16 * h;
    }
  }
  BlockStops found{notVerbatimBytes, kBlock};
  if (high != 0)
    found.stops = (notVerbatimBytes & ~high) | utf8Stops<kBlock>(block, high, &found.limit);
  if (kLookAhead && backslashes != 0) {
    const uint64_t kept = keptEscapes<kBlock>(block, backslashes, &found.limit);
    found.stops &= ~(kept | kept << 1);
  }
  return found;
}

// Transcodes `kBlock` (16 or 32) bytes at a time, and returns kGoOn when
// less than a block is left, or the step that ended the body. Each run up
// to a stop is copied by storing a block from its start: the room for the
// bytes not yet read leaves space for it. Far from the end (with twice the
// block left at the start of each), a block's bytes after any stop in it
// are there to load, and so is the letter after a backslash; near it, the
// end is looked at after each stop.
template <size_t kBlock, bool kFar>
[[gnu::always_inline]] inline Step transcodeBlocks(const uint8_t** at, const uint8_t* end,
                                                   char** out) {
  constexpr ptrdiff_t kMargin = kFar ? 2 * kBlock : kBlock;
  const uint8_t* p = *at;
  char* o = *out;
  Step step = Step::kGoOn;
  while (end - p >= kMargin) {
    const uint8_t* const block = p;
    char* const written = o;
    const BlockStops found = blockStops<kBlock, kFar>(block);
    uint64_t stops = found.stops;
    for (size_t h = 0; h < kBlock / 16; ++h) store16(written + 16 * h, load16(block + 16 * h));
    // The stops of the block in turn, while what was found out about its
    // bytes holds: up to a repair, which changes where characters begin.
    // `pos` is the offset in the block, `outPos` in the text written for it.
    size_t pos = 0;
    size_t outPos = 0;
    bool leave = false;
    while (stops != 0) {
      const auto next = static_cast<size_t>(__builtin_ctzll(stops));
      outPos += next - pos;
      pos = next;
      const uint8_t byte = block[pos];
      if (kQuick.length[byte] != 0) {
        std::memcpy(written + outPos, kQuick.text[byte].data(), 8);
        outPos += kQuick.length[byte];
        ++pos;
        stops &= stops - 1;
      } else {
        const uint8_t* in = block + pos;
        char* to = written + outPos;
        step = transcodeOne(&in, end, &to);
        pos = static_cast<size_t>(in - block);
        outPos = static_cast<size_t>(to - written);
        if (step != Step::kGoOn || pos >= kBlock) {
          leave = true;
          break;
        }
        stops &= ~uint64_t{0} << pos;
      }
      if (!kFar && end - (block + pos) < 16) {
        leave = true;
        break;
      }
      for (size_t h = 0; h < kBlock / 16; ++h) {
        store16(written + outPos + 16 * h, load16(block + pos + 16 * h));
      }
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
#endif

// Transcodes from *at up to the step that ends the body: kClosed, kCut or
// kRefused. Blocks as large as `level` allows are taken while enough text
// is left, then smaller ones, then single bytes.
Step transcodeBody(const uint8_t** at, const uint8_t* end, char** out, cpu::SimdLevel level) {
  Step step = Step::kGoOn;
#if defined(STRANDEL_AVX2_PATHS)
  if (level == cpu::SimdLevel::kAvx2 && end - *at >= 32) step = transcodeBlocksAvx2(at, end, out);
#endif
#if defined(__SSE2__)
  if (level >= cpu::SimdLevel::kSse2 && step == Step::kGoOn) {
    if (level == cpu::SimdLevel::kSse2) step = transcodeBlocks<32, true>(at, end, out);
    if (step == Step::kGoOn) step = transcodeBlocks<16, false>(at, end, out);
  }
  if (step != Step::kGoOn) return step;
#else
  (void)level;
#endif
  const uint8_t* p = *at;
  char* o = *out;
  for (;;) {
    if (p == end) {
      step = Step::kCut;
      break;
    }
    if (isVerbatim(*p)) {
      *o++ = static_cast<char>(*p++);
      continue;
    }
    step = transcodeOne(&p, end, &o);
    if (step != Step::kGoOn && step != Step::kRepaired) break;
  }
  *at = p;
  *out = o;
  return step;
}

// transcodeStringUntilQuote with the loops of `level`, which the CPU has.
size_t transcodeWithLevel(const char* body, const char* end, char* out, const char** close,
                          cpu::SimdLevel level) {
  const auto* p = reinterpret_cast<const uint8_t*>(body);
  char* o = out;
  *o++ = '"';
  switch (transcodeBody(&p, reinterpret_cast<const uint8_t*>(end), &o, level)) {
    case Step::kClosed:
      *o++ = '"';
      *close = reinterpret_cast<const char*>(p);
      break;
    case Step::kRefused:
      *close = nullptr;
      break;
    default:
      *close = end;
  }
  return static_cast<size_t>(o - out);
}

}  // namespace

size_t transcodeStringUntilQuote(const char* body, const char* end, char* out, const char** close,
                                 cpu::SimdLevel level) {
  return transcodeWithLevel(body, end, out, close, cpu::usableSimdLevel(level));
}

size_t transcodeStringUntilQuote(const char* body, const char* end, char* out, const char** close) {
  return transcodeWithLevel(body, end, out, close, cpu::supportedSimdLevel());
}

}  // namespace strandel::json
