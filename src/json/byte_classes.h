// Byte classes of JSON text and fast skipping over string bodies, shared by
// the scanner and the value builder.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The four white-space bytes of JSON text, tested with one mask.
inline bool isJsonSpace(uint8_t byte) {
  constexpr uint64_t kSpaces = 1ULL << ' ' | 1ULL << '\t' | 1ULL << '\n' | 1ULL << '\r';
  return byte <= ' ' && (kSpaces >> byte & 1) != 0;
}

inline bool isDigit(uint8_t byte) { return static_cast<uint8_t>(byte - '0') < 10; }

}  // namespace strandel::json
