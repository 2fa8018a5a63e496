// Transcoding string literal bodies to record text in one pass: runs that
// are written as they stand are copied in blocks of 16 bytes; escapes, the
// bytes the writer escapes and what may be ill-formed UTF-8 are taken one
// character at a time, by the unescaping and escaping rules themselves.
#include "json/string_transcode.h"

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
[[gnu::always_inline]] inline Step transcodeOne(const uint8_t** at, const uint8_t* end, char** out) {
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
    if (byte == '"') return Step::kClosed;
    if (byte < 0x20) return Step::kRefused;
    *out = writeCharText(o, byte);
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
// Of the bytes from 0x80 up in `chunk` (the bits of `high`), those where a
// copy of the block must stop: every byte that is not part of a sequence
// that is well-formed, within the block and not escaped, is marked at the
// start of its character. Only the sequences from the leads C2 to DF, E1,
// E3 to EC, EE and EF are checked here: any such lead with enough
// continuation bytes is well-formed. The others stop the copy themselves.
unsigned utf8Stops(__m128i chunk, unsigned high) {
  // Compared as signed bytes, those from 0x80 up are the negative ones, in
  // their order.
  auto above = [&](int byte) {
    return laneMask(_mm_cmpgt_epi8(chunk, _mm_set1_epi8(static_cast<char>(byte)))) & high;
  };
  const unsigned lead = above(0xBF);   // every lead byte, C0 to FF
  const unsigned lead3 = above(0xDF);  // the leads of three bytes or more
  const unsigned lead4 = above(0xEF);  // from F0 up: four bytes, or none
  const unsigned continuation = high & ~lead;
  // C0 and C1 begin only overlong forms; after E0 and ED the second byte
  // has a narrower range; E2 begins U+2028 and U+2029.
  const __m128i odd = _mm_or_si128(
      _mm_or_si128(
          _mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x01)), _mm_set1_epi8(static_cast<char>(0xC1))),
          _mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x02)), _mm_set1_epi8(static_cast<char>(0xE2)))),
      _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(0xED))));
  // Bytes past the block count as continuation bytes here, and a lead
  // whose sequence would reach them is a stop of its own.
  const unsigned follows = continuation | 0x70000u;
  const unsigned incomplete = (lead & ~(follows >> 1)) | (lead3 & ~(follows >> 2));
  const unsigned stray = continuation & ~(lead << 1 | lead3 << 2);
  const unsigned crossing = (lead & 0x8000u) | (lead3 & 0x4000u);
  return laneMask(odd) | lead4 | incomplete | stray | crossing;
}

// The positions in the block `chunk` where a copy as it stands must stop.
// Everything before the first of them, from a character's start, is
// written unchanged, and the first is a character's start.
[[gnu::always_inline]] inline unsigned blockStops(__m128i chunk) {
  const unsigned stops = laneMask(escapedInOutput(chunk));
  const unsigned high = laneMask(chunk);
  return high == 0 ? stops : stops | utf8Stops(chunk, high);
}

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(char* o, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v); }
#endif

// Transcodes from *at up to the step that ends the body: kClosed, kCut or
// kRefused.
Step transcodeBody(const uint8_t** at, const uint8_t* end, char** out) {
  const uint8_t* p = *at;
  char* o = *out;
  Step step = Step::kCut;
#if defined(__SSE2__)
  // Each block is stored before it is looked at, and so is the rest of it
  // after each stop: the room for the bytes not yet read leaves space.
  while (end - p >= 16) {
    const uint8_t* const block = p;
    const __m128i chunk = load16(block);
    store16(o, chunk);
    unsigned stops = blockStops(chunk);
    if (stops == 0) {
      p += 16;
      o += 16;
      continue;
    }
    const unsigned first = static_cast<unsigned>(__builtin_ctz(stops));
    p += first;
    o += first;
    // The stops of the block in turn, while what was found out about its
    // bytes holds: up to a repair, which changes where characters begin.
    for (;;) {
      step = transcodeOne(&p, end, &o);
      if (step != Step::kGoOn) break;
      const auto done = static_cast<unsigned>(p - block);
      if (done >= 16) break;
      stops &= ~0u << done;
      if (stops == 0 || end - p < 16) break;
      store16(o, load16(p));
      const unsigned next = static_cast<unsigned>(__builtin_ctz(stops));
      o += block + next - p;
      p = block + next;
    }
    if (step != Step::kGoOn && step != Step::kRepaired) {
      *at = p;
      *out = o;
      return step;
    }
  }
#endif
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
