// Byte classes of JSON text, fast skipping over string bodies and UTF-8
// checks, shared by the scanner, the value builder and the writer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace strandel::json {

// True for the bytes that end a run of plain string body: the quotation
// mark, the backslash and the control bytes below 0x20.
inline bool endsStringBody(uint8_t byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

// The first byte in [p, end) that ends a run of plain string body, or end.
inline const char* skipStringBody(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i highestControl = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // max(chunk, 0x1F) == 0x1F exactly for the unsigned bytes <= 0x1F.
    __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(chunk, highestControl), highestControl);
    __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)), control);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && !endsStringBody(static_cast<uint8_t>(*p))) ++p;
  return p;
}

// The first byte in [p, end) that ends a run of ASCII string body: a
// quotation mark, a backslash or a byte from 0x80 up, and with kHtml also
// '<', '>' and '&'; or end. Inside an accepted string literal these are the
// only bytes that can end a run taken over unchanged (kHtml: that the
// writer copies as it stands). Blocks of 16 bytes are loaded while they end
// before `readable` (at least `end`).
template <bool kHtml>
inline const char* skipAsciiRun(const char* p, const char* end, const char* readable) {
#if defined(__SSE2__)
  while (p < end && readable - p >= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i special = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'));
    if constexpr (kHtml) {
      // '"' and '&' differ from 0x26 only in bit 2, '<' and '>' from 0x3E
      // only in bit 1.
      special = _mm_or_si128(
          special, _mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x04)), _mm_set1_epi8(0x26)));
      special = _mm_or_si128(
          special, _mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x02)), _mm_set1_epi8(0x3E)));
    } else {
      special = _mm_or_si128(special, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')));
    }
    // The sign bit of each byte marks the bytes from 0x80 up.
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(special, chunk)));
    if (mask != 0) {
      const char* found = p + __builtin_ctz(mask);
      return found < end ? found : end;
    }
    p += 16;
  }
  if (p > end) return end;
#else
  (void)readable;
#endif
  for (; p < end; ++p) {
    uint8_t byte = static_cast<uint8_t>(*p);
    if (byte == '"' || byte == '\\' || byte >= 0x80) return p;
    if (kHtml && (byte == '<' || byte == '>' || byte == '&')) return p;
  }
  return p;
}

inline const char* skipPlainAscii(const char* p, const char* end, const char* readable) {
  return skipAsciiRun<false>(p, end, readable);
}

inline const char* skipVerbatimAscii(const char* p, const char* end, const char* readable) {
  return skipAsciiRun<true>(p, end, readable);
}

inline bool isUtf8Continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that begins at p with a byte
// from 0x80 up, or 0 when the bytes there do not form one before `end`:
// no overlong forms, no encoded surrogates, nothing above U+10FFFF.
inline size_t wellFormedUtf8Length(const uint8_t* p, const uint8_t* end) {
  size_t available = static_cast<size_t>(end - p);
  uint8_t lead = p[0];
  if (lead >= 0xC2 && lead <= 0xDF) return available >= 2 && isUtf8Continuation(p[1]) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
    uint8_t high = lead == 0xED ? 0x9F : 0xBF;
    return available >= 3 && p[1] >= low && p[1] <= high && isUtf8Continuation(p[2]) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
    uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
    return available >= 4 && p[1] >= low && p[1] <= high && isUtf8Continuation(p[2]) &&
                   isUtf8Continuation(p[3])
               ? 4
               : 0;
  }
  return 0;
}

// The four white-space bytes of JSON text, tested with one mask.
inline bool isJsonSpace(uint8_t byte) {
  constexpr uint64_t kSpaces = 1ULL << ' ' | 1ULL << '\t' | 1ULL << '\n' | 1ULL << '\r';
  return byte <= ' ' && (kSpaces >> byte & 1) != 0;
}

inline bool isDigit(uint8_t byte) { return static_cast<uint8_t>(byte - '0') < 10; }

inline bool isHexDigit(uint8_t byte) {
  return isDigit(byte) || static_cast<uint8_t>((byte | 0x20) - 'a') < 6;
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
