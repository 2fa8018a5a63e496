// Transcoding string literal bodies to record text in one pass: the loop
// for the CPU's level is chosen once per body; runs that are written as
// they stand are found (transcode_stops.h) and copied in blocks, by one
// loop over the block interface instantiated per width; escapes, the bytes
// the writer escapes and what may be ill-formed UTF-8 are taken one at a
// time, by the unescaping and escaping rules themselves.
#include "json/string/string_transcode.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "json/string/string_transcode_steps.h"
#include "json/string/transcode_stops.h"

namespace strandel::json {

namespace {

using namespace transcode_detail;

// Transcodes a block of `Block` at a time, and returns kGoOn when less
// than kMargin is left at the start of a block, or the step that ended the
// body. Each run up to a stop is copied by storing a block from its start:
// the room for the bytes not yet read leaves space for it. Far from the
// end (with two blocks left at the start of each), a block's bytes after
// any stop in it are there to load; near it, the end is looked at after
// each stop. An escape kept as it stands is left where the copy put it
// when it ends inside the block; one that does not is taken by the exact
// step, which leaves the block.
template <typename Block, bool kFar>
[[gnu::always_inline]] inline Step transcodeBlocks(const uint8_t** at, const uint8_t* end,
                                                   char** out,
                                                   const StopConstants<Block>& constants) {
  using Bits = typename Block::Bits;
  constexpr size_t kBlock = Block::kBytes;
  constexpr ptrdiff_t kMargin = kFar ? 2 * kBlock : kBlock;
  const uint8_t* p = *at;
  char* o = *out;
  Step step = Step::kGoOn;
  if (end - p >= kMargin) {
    // Where the last block far enough from the end may start: compared
    // with, where the distance to the end would be worked out anew.
    const uint8_t* const last = end - kMargin;
    do {
      const uint8_t* const block = p;
      const Block v = Block::load(block);
      v.store(o);
      const BlockStops<Bits> found = blockStops<Block>(v, constants);
      if (Block::kLookup16 && !found.wellFormed) {
        // Bytes that are not well-formed UTF-8, rare: the block is taken a
        // character at a time, so that the loop below meets no such bytes.
        const uint8_t* const blockEnd = block + kBlock;
        while (p < blockEnd && (step == Step::kGoOn || step == Step::kRepaired)) {
          if (isVerbatim(*p)) {
            *o++ = static_cast<char>(*p++);
          } else {
            step = transcodeOne(&p, end, &o);
          }
        }
        if (step == Step::kRepaired) step = Step::kGoOn;
        if (step != Step::kGoOn) break;
        continue;
      }
      Bits stops = found.stops;
      // The stops of the block in turn, while what was found out about its
      // bytes holds: up to a repair, which changes where characters begin.
      // The byte at offset i of the block is written at shifted + i, up to
      // the next stop; `next` is where the block is left.
      char* shifted = o;
      size_t next = found.limit;
      while (stops != 0) {
        const auto stop = static_cast<size_t>(std::countr_zero(stops));
        const uint8_t byte = block[stop];
        size_t after;
        if (kQuick.length[byte] != 0) {
          std::memcpy(shifted + stop, kQuick.text[byte].data(), 8);
          shifted += kQuickLength - 1;
          stops &= stops - 1;
          if constexpr (kFar) {
            // The copy of its own, so that its offsets are constants.
            Block::load(block + stop + 1).store(shifted + stop + 1);
            continue;
          }
          after = stop + 1;
        } else if (byte == '\\' && (kFar || stop + 6 <= kBlock) && block[stop + 1] == 'u' &&
                   isKeptUnicodeEscape(block + stop)) {
          // Far from the end, the escape may reach past the block: its
          // bytes there, no stops, are copied with the next block, which
          // starts inside it.
          stops &= stops - 1;
          continue;
        } else if (kFar && byte == '\\' && stop == kBlock - 1 &&
                   kEscapeKind[block[kBlock]] == kKeptLetter) {
          // A kept escape whose letter, perhaps a backslash or a quotation
          // mark, starts the next block: written here, and the block is
          // left after it.
          shifted[kBlock] = static_cast<char>(block[kBlock]);
          next = kBlock + 1;
          break;
        } else if (!Block::kLookup16 && byte == '\\' && stop + 1 < kBlock &&
                   kEscapeKind[block[stop + 1]] == kKeptLetter) {
          // Where the block's stops were found with a table lookup, the kept
          // escapes whose letter is in the block are no stops already.
          // Its letter, a backslash or a quotation mark, may be a stop too.
          stops &= ~(Bits{3} << stop);
          continue;
        } else if (Block::kLookup16 && byte >= 0x80) {
          // In a well-formed block, U+2028 or U+2029.
          writeSeparatorEscape(shifted + stop, block[stop + 2]);
          shifted += 6 - 3;
          stops &= stops - 1;
          if constexpr (kFar) {
            // Its own copy too, as the quick escapes have.
            Block::load(block + stop + 3).store(shifted + stop + 3);
            continue;
          }
          after = stop + 3;
        } else {
          const uint8_t* in = block + stop;
          char* to = shifted + stop;
          step = transcodeOne(&in, end, &to);
          after = static_cast<size_t>(in - block);
          shifted = to - after;
          if (step != Step::kGoOn || after >= kBlock) {
            next = after;
            break;
          }
          stops &= ~Bits{0} << after;
        }
        if (!kFar && end - (block + after) < static_cast<ptrdiff_t>(kBlock)) {
          next = after;
          break;
        }
        Block::load(block + after).store(shifted + after);
      }
      // Unless it was left early, no stop reached past `found.limit`.
      p = block + next;
      o = shifted + next;
      if (step == Step::kRepaired) {
        step = Step::kGoOn;
      } else if (step != Step::kGoOn) {
        break;
      }
    } while (p <= last);
  }
  *at = p;
  *out = o;
  return step;
}

#if defined(STRANDEL_AVX2_PATHS)
// The AVX2 blocks, far from the end and then near it, while 32 bytes or
// more are left; returns kGoOn when fewer are left, or the step that ended
// the body.
STRANDEL_TARGET_AVX2 Step transcodeBlocksAvx2(const uint8_t** at, const uint8_t* end, char** out) {
  const auto constants = StopConstants<simd::Avx2>::make();
  const Step step = transcodeBlocks<simd::Avx2, true>(at, end, out, constants);
  return step == Step::kGoOn ? transcodeBlocks<simd::Avx2, false>(at, end, out, constants) : step;
}
#endif

// Transcodes from *at up to the step that ends the body: kClosed, kCut or
// kRefused. Blocks as large as `level` allows are taken while enough text
// is left, then smaller ones, then single bytes.
// Inlined, as is transcodeWithLevel: a body is often short, and the calls
// cost more than its blocks then.
[[gnu::always_inline]] inline Step transcodeBody(const uint8_t** at, const uint8_t* end,
                                                 char** out, cpu::SimdLevel level) {
  Step step = Step::kGoOn;
#if defined(STRANDEL_AVX2_PATHS)
  if (level == cpu::SimdLevel::kAvx2 && end - *at >= 32) step = transcodeBlocksAvx2(at, end, out);
#endif
#if defined(STRANDEL_SSE2_PATHS)
  // SSE2 blocks of two registers, then of one: after the AVX2 blocks too.
  if (level >= cpu::SimdLevel::kSse2 && step == Step::kGoOn) {
    if (level == cpu::SimdLevel::kSse2) {
      step = transcodeBlocks<simd::Twice<simd::Sse2>, true>(at, end, out, {});
    }
    if (step == Step::kGoOn) step = transcodeBlocks<simd::Sse2, false>(at, end, out, {});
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
[[gnu::always_inline]] inline size_t transcodeWithLevel(const char* body, const char* end,
                                                        char* out, const char** close,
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
