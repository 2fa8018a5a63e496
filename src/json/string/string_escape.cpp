// Writing strings as quoted, escaped JSON text, in blocks of 16 bytes where
// nothing needs escaping.
#include "json/string/string_escape.h"

#include <cstdint>
#include <cstring>

#include "json/grammar/byte_classes.h"

namespace strandel::json {

namespace {

#if defined(__SSE2__)
// A mask of the bytes in `chunk` that need a look: those escaped in output,
// and of the bytes from 0x80 up the lead byte of U+2028 and U+2029.
unsigned specialBytes(__m128i chunk) {
  return laneMask(_mm_or_si128(escapedInOutput(chunk),
                               _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(kSeparatorLead)))));
}
#endif

// Writes the text for the byte at `*p`, which needs a look, and moves past
// the bytes it stands for.
[[gnu::always_inline]] inline char* writeSpecial(char* o, const uint8_t** at, const uint8_t* end) {
  const uint8_t* p = *at;
  if (*p < 0x80) {
    const AsciiEscape& escape = kAsciiEscapes[*p];
    std::memcpy(o, escape.text, 8);
    *at = p + 1;
    return o + escape.length;
  }
  // Of a character from U+0080 up only a three-byte lead can begin
  // U+2028 or U+2029; the rest of a character is written as it is by the
  // caller.
  if (*p >= 0xE0 && *p < 0xF0 && end - p >= 3 && isLineOrParagraphSeparator(p)) {
    *at = p + 3;
    return writeSeparatorEscape(o, p[2]);
  }
  *o = static_cast<char>(*p);
  *at = p + 1;
  return o + 1;
}

// Each block of 16 bytes is stored before it is looked at: the room kept
// for the escapes of the bytes not yet written leaves space for it.
char* writeQuoted(char* out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  char* o = out;
  *o++ = '"';
  for (;;) {
#if defined(__SSE2__)
    while (end - p >= 16) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), chunk);
      unsigned mask = specialBytes(chunk);
      if (mask != 0) {
        unsigned n = static_cast<unsigned>(__builtin_ctz(mask));
        p += n;
        o += n;
        goto special;
      }
      p += 16;
      o += 16;
    }
#endif
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (isVerbatimWord(word)) {
        std::memcpy(o, &word, 8);
        p += 8;
        o += 8;
      }
    }
    while (p < end && *p < 0x80 && kAsciiEscapes[*p].length == 0) *o++ = static_cast<char>(*p++);
    if (p == end) break;
#if defined(__SSE2__)
  special:
#endif
    o = writeSpecial(o, &p, end);
  }
  *o++ = '"';
  return o;
}

// The same with loads that may reach up to 16 bytes past the end.
char* writeQuotedOverreading(char* out, std::string_view bytes, const char* readable) {
#if defined(__SSE2__)
  if (readable - bytes.data() - static_cast<ptrdiff_t>(bytes.size()) < 16) {
    return writeQuoted(out, bytes);
  }
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  char* o = out;
  *o++ = '"';
  for (;;) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), chunk);
    unsigned mask = specialBytes(chunk);
    const ptrdiff_t left = end - p;
    if (left < 16) mask = (mask | 1u << left) & ((2u << left) - 1);  // the end stops too
    if (mask == 0) {
      p += 16;
      o += 16;
      continue;
    }
    unsigned n = static_cast<unsigned>(__builtin_ctz(mask));
    p += n;
    o += n;
    if (p == end) break;
    o = writeSpecial(o, &p, end);
  }
  *o++ = '"';
  return o;
#else
  (void)readable;
  return writeQuoted(out, bytes);
#endif
}

}  // namespace

char* writeQuotedString(char* out, std::string_view bytes, const char* readable) {
  return writeQuotedOverreading(out, bytes, readable);
}

}  // namespace strandel::json
