// Transcoding string literal bodies to record text in one pass: runs that
// are written as they stand are found and copied in SSE2 blocks; escapes,
// the bytes the writer escapes and what may be ill-formed UTF-8 are taken
// one at a time, by the unescaping and escaping rules themselves.
#include "json/string_transcode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "json/byte_classes.h"
#include "json/string_escape.h"
#include "json/string_unescape.h"

namespace strandel::json {

namespace {

// The record text of each one-letter escape, by its letter: the escape of
// the byte it stands for, or that byte itself ("\/" is written "/").
// Length 0 for every letter that begins no such escape.
constexpr std::array<AsciiEscape, 256> makeLetterTexts() {
  std::array<AsciiEscape, 256> texts{};
  for (int letter = 0; letter < 256; ++letter) {
    const uint8_t byte = unescape::kLetterByte[letter];
    if (byte == 0) continue;
    texts[letter] = kAsciiEscapes[byte].length != 0 ? kAsciiEscapes[byte]
                                                    : AsciiEscape{{static_cast<char>(byte)}, 1};
  }
  return texts;
}
constexpr std::array<AsciiEscape, 256> kLetterText = makeLetterTexts();

enum class Step {
  kGoOn,
  kRepaired,  // a byte that begins no well-formed UTF-8 sequence became U+FFFD
  kClosed,    // at the closing quotation mark
  kCut,       // the text ended first
  kRefused,   // a control byte or an escape JSON does not have
};

// Writes the text of the character at *at, one that is not copied as it
// stands, and moves both pointers past it. Eight bytes may be stored: the
// room for six output bytes per input byte and the slack cover them.
[[gnu::always_inline]] inline Step transcodeOne(const uint8_t** at, const uint8_t* end,
                                                char** out) {
  const uint8_t* p = *at;
  char* o = *out;
  const uint8_t byte = *p;
  if (byte < 0x80) {
    if (byte == '\\') {
      if (end - p < 2) return Step::kCut;
      const uint8_t letter = p[1];
      if (letter != 'u') {
        const AsciiEscape& text = kLetterText[letter];
        if (text.length == 0) return Step::kRefused;
        std::memcpy(o, text.text, 8);
        *out = o + text.length;
        *at = p + 2;
        return Step::kGoOn;
      }
      const unescape::UnicodeEscape escape = unescape::readUnicodeEscape(p, end);
      if (escape.length <= 0) return escape.length == 0 ? Step::kCut : Step::kRefused;
      *out = writeCharText(o, escape.codePoint);
      *at = p + escape.length;
      return Step::kGoOn;
    }
    // The other ASCII bytes that come here are the quotation mark, the
    // control bytes and those escaped on output.
    if (byte <= '"') return byte == '"' ? Step::kClosed : Step::kRefused;
    const AsciiEscape& text = kAsciiEscapes[byte];
    std::memcpy(o, text.text, 8);
    *out = o + text.length;
    *at = p + 1;
    return Step::kGoOn;
  }
  const size_t length = wellFormedUtf8Length(p, end);
  if (length == 0) {
    *out = writeCharText(o, unescape::kReplacement);
    *at = p + 1;
    return Step::kRepaired;
  }
  if (length == 3 && isLineOrParagraphSeparator(p)) {
    *out = writeSeparatorEscape(o, p[2]);
  } else {
    o[0] = static_cast<char>(p[0]);
    o[1] = static_cast<char>(p[1]);
    if (length > 2) o[2] = static_cast<char>(p[2]);
    if (length > 3) o[3] = static_cast<char>(p[3]);
    *out = o + length;
  }
  *at = p + length;
  return Step::kGoOn;
}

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

// Whether the record text of the one-letter escape with this letter is the
// escape itself ("\n" stays "\n", "\/" becomes "/"), by letter.
constexpr std::array<bool, 256> makeKeptEscapes() {
  std::array<bool, 256> kept{};
  for (int letter = 0; letter < 256; ++letter) {
    const AsciiEscape& text = kLetterText[letter];
    kept[letter] = text.length == 2 && text.text[0] == '\\' && text.text[1] == letter;
  }
  return kept;
}
constexpr std::array<bool, 256> kKeptEscape = makeKeptEscapes();

// Of the backslashes in a block (the bits of `backslashes`), those that
// begin an escape kept as it stands; the byte after the block is loaded.
// Escapes are read from the first backslash on: the letter of one is no
// backslash that begins another.
inline uint64_t keptEscapes(const uint8_t* block, uint64_t backslashes) {
  uint64_t kept = 0;
  do {
    const auto at = static_cast<unsigned>(__builtin_ctzll(backslashes));
    kept |= uint64_t{kKeptEscape[block[at + 1]]} << at;
    backslashes &= ~(uint64_t{3} << at);
  } while (backslashes != 0);
  return kept;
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
    const uint64_t kept = keptEscapes(block, backslashes);
    found.stops &= ~(kept | kept << 1);
    if (kept >> (kBlock - 1) != 0) found.limit = std::min(found.limit, kBlock - 1);
  }
  return found;
}

// The escapes of "<", ">" and "&", the stops met most, which are taken
// without a look at any other kind: their texts, and their lengths, 0 for
// every other byte. Apart, so that the byte indexes both.
struct QuickEscapes {
  std::array<std::array<char, 8>, 256> text{};
  std::array<uint8_t, 256> length{};
};
constexpr QuickEscapes makeQuickEscapes() {
  QuickEscapes quick;
  for (int byte : {'<', '>', '&'}) {
    const AsciiEscape& escape = kAsciiEscapes[byte];
    for (size_t i = 0; i < 8; ++i) quick.text[byte][i] = escape.text[i];
    quick.length[byte] = escape.length;
  }
  return quick;
}
constexpr QuickEscapes kQuick = makeQuickEscapes();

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
// kRefused.
Step transcodeBody(const uint8_t** at, const uint8_t* end, char** out) {
  Step step = Step::kGoOn;
#if defined(__SSE2__)
  step = transcodeBlocks<32, true>(at, end, out);
  if (step == Step::kGoOn) step = transcodeBlocks<16, false>(at, end, out);
  if (step != Step::kGoOn) return step;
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

}  // namespace

size_t transcodeStringUntilQuote(const char* body, const char* end, char* out, const char** close) {
  const auto* p = reinterpret_cast<const uint8_t*>(body);
  char* o = out;
  *o++ = '"';
  switch (transcodeBody(&p, reinterpret_cast<const uint8_t*>(end), &o)) {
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

}  // namespace strandel::json
