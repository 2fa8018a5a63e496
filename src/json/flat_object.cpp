#include "json/flat_object.h"

#include <cstdint>
#include <cstring>

#include "json/byte_classes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace strandel::json {

namespace {

// Finds the end of verbatim strings. A string is written as it stands when
// it holds only printable ASCII (DEL included) but the quotation mark, the
// backslash and the characters that are escaped for HTML.
class VerbatimStrings {
 public:
  // The byte after the string whose body starts at p, or nullptr.
  const char* end(const char* p, const char* end) const {
#if defined(__SSE2__)
    for (;;) {
      const unsigned mask = oddBytes(p);
      if (mask != 0) {
        const char* q = p + __builtin_ctz(mask);
        return q < end && *q == '"' ? q + 1 : nullptr;
      }
      p += 16;
      if (p >= end) return nullptr;
    }
#else
    while (p < end && isVerbatim(static_cast<uint8_t>(*p))) ++p;
    return p < end && *p == '"' ? p + 1 : nullptr;
#endif
  }

 private:
#if defined(__SSE2__)
  // A bit for each of the 16 bytes at p that cannot stand in a verbatim
  // string. Compared as signed, the bytes below 0x20 and those from 0x80 up
  // are the ones below 0x20. '"' and '&' differ from 0x26 only in bit 2,
  // '<' and '>' from 0x3E only in bit 1.
  unsigned oddBytes(const char* p) const {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i odd = _mm_cmplt_epi8(chunk, space_);
    odd = _mm_or_si128(odd, _mm_cmpeq_epi8(_mm_or_si128(chunk, bit2_), quoteOrAmpersand_));
    odd = _mm_or_si128(odd, _mm_cmpeq_epi8(_mm_or_si128(chunk, bit1_), angle_));
    odd = _mm_or_si128(odd, _mm_cmpeq_epi8(chunk, backslash_));
    return static_cast<unsigned>(_mm_movemask_epi8(odd));
  }
  const __m128i space_ = _mm_set1_epi8(0x20);
  const __m128i bit2_ = _mm_set1_epi8(0x04);
  const __m128i quoteOrAmpersand_ = _mm_set1_epi8(0x26);
  const __m128i bit1_ = _mm_set1_epi8(0x02);
  const __m128i angle_ = _mm_set1_epi8(0x3E);
  const __m128i backslash_ = _mm_set1_epi8('\\');
#else
  static bool isVerbatim(uint8_t byte) {
    return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\' && byte != '<' &&
           byte != '>' && byte != '&';
  }
#endif
};

// The byte after an integer of at most 15 digits that starts at p (its
// double is that integer, written with the same digits), or nullptr. Only
// a delimiter may follow, which the caller checks.
const char* shortIntegerEnd(const char* p, const char* end) {
  if (*p == '-') ++p;
  if (*p == '0') return p < end ? p + 1 : nullptr;  // digits after it are no delimiter
  unsigned count = leadingDigits(loadWord(p));
  if (count == 8) count += leadingDigits(loadWord(p + 8));
  if (count == 0 || count > 15) return nullptr;
  p += count;
  return p < end ? p : nullptr;  // a run that reaches the end may go on
}

const char* literalEnd(const char* p, const char* end, const char* word, size_t length) {
  return std::memcmp(p, word, length) == 0 && static_cast<size_t>(end - p) >= length ? p + length
                                                                                     : nullptr;
}

// The byte after the value that starts at p, when it is written as it stands.
const char* verbatimValueEnd(const char* p, const char* end, const VerbatimStrings& strings) {
  switch (*p) {
    case '"': return strings.end(p + 1, end);
    case 't': return literalEnd(p, end, "true", 4);
    case 'f': return literalEnd(p, end, "false", 5);
    case 'n': return literalEnd(p, end, "null", 4);
    default: return shortIntegerEnd(p, end);
  }
}

struct Member {
  const char* key;       // from its opening quotation mark
  const char* valueEnd;  // the byte after its value
  uint64_t prefix;       // the first 8 bytes of the body, the first one highest, 0 after its end
  uint32_t keySize;      // with both quotation marks
  uint32_t valueOffset;  // from key; keySize + 1 when there is no white space
};

// The first (up to) 8 bytes of a key's body as a number that orders keys
// as their bytes do. Bytes past the body (the closing quotation mark and
// what follows it) are cleared, so a body that is a prefix of another is
// ordered first or, when both fit in 8 bytes, found equal until the sizes
// are compared.
uint64_t keyPrefix(const char* body, uint32_t size) {
  uint64_t word = __builtin_bswap64(loadWord(body));
  return size >= 8 ? word : size == 0 ? 0 : word & ~(~uint64_t{0} >> (8 * size));
}

// Orders two quoted keys by the bytes of their bodies: <0, 0 or >0.
int compareKeys(const Member& a, const Member& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  const uint32_t common = (a.keySize < b.keySize ? a.keySize : b.keySize) - 2;
  const auto* x = reinterpret_cast<const uint8_t*>(a.key + 1);
  const auto* y = reinterpret_cast<const uint8_t*>(b.key + 1);
  for (uint32_t i = 0; i < common; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return static_cast<int>(a.keySize) - static_cast<int>(b.keySize);
}

// Copies `size` bytes in blocks of 16: up to 15 bytes more are loaded from
// the padding after the input and stored into the room after the text.
char* copyBlocks(char* out, const char* from, size_t size) {
  for (size_t i = 0; i < size; i += 16) std::memcpy(out + i, from + i, 16);
  return out + size;
}

}  // namespace

const char* writeFlatObject(const char* begin, const char* end, TextBuffer& out) {
  // Every test of a byte at p is made with p < end or p <= end: one byte
  // at end can be loaded, and none of the bytes from end on is taken.
  const char* p = begin;
  if (p == end || *p != '{') return nullptr;
  bool spaced = false;  // the object holds white space
  auto skipSpace = [&] {
    if (static_cast<uint8_t>(*p) > ' ') return;
    while (p < end && isJsonSpace(static_cast<uint8_t>(*p))) {
      ++p;
      spaced = true;
    }
  };
  const VerbatimStrings strings;
  ++p;
  skipSpace();

  Member members[kMaxFlatMembers];
  size_t count = 0;
  if (*p != '}') {
    for (;;) {
      if (count == kMaxFlatMembers || p == end || *p != '"') return nullptr;
      Member& m = members[count++];
      m.key = p;
      p = strings.end(p + 1, end);
      if (p == nullptr) return nullptr;
      m.keySize = static_cast<uint32_t>(p - m.key);
      m.prefix = keyPrefix(m.key + 1, m.keySize - 2);
      skipSpace();
      if (p == end || *p != ':') return nullptr;
      ++p;
      skipSpace();
      if (p == end) return nullptr;
      m.valueOffset = static_cast<uint32_t>(p - m.key);
      p = verbatimValueEnd(p, end, strings);
      if (p == nullptr) return nullptr;
      m.valueEnd = p;
      skipSpace();
      if (p == end) return nullptr;
      if (*p == '}') break;
      if (*p != ',') return nullptr;
      ++p;
      skipSpace();
    }
  }
  if (p == end) return nullptr;
  const char* const after = p + 1;

  // Insertion sort: these objects are small and often in order already. A
  // repeated key leaves the object to the general path, where the last one
  // wins.
  bool moved = false;
  for (size_t i = 1; i < count; ++i) {
    const Member m = members[i];
    size_t j = i;
    for (; j > 0; --j) {
      const int order = compareKeys(members[j - 1], m);
      if (order == 0) return nullptr;
      if (order < 0) break;
      members[j] = members[j - 1];
      moved = true;
    }
    members[j] = m;
  }

  // The text is never longer than the object's own bytes.
  const auto size = static_cast<size_t>(after - begin);
  char* o = out.reserve(size + 16);
  if (!moved && !spaced) {
    out.commit(copyBlocks(o, begin, size));
    return after;
  }
  *o++ = '{';
  for (size_t i = 0; i < count; ++i) {
    const Member& m = members[i];
    const char* value = m.key + m.valueOffset;
    if (m.valueOffset == m.keySize + 1) {
      o = copyBlocks(o, m.key, static_cast<size_t>(m.valueEnd - m.key));
    } else {
      o = copyBlocks(o, m.key, m.keySize);
      *o++ = ':';
      o = copyBlocks(o, value, static_cast<size_t>(m.valueEnd - value));
    }
    *o++ = ',';
  }
  if (count > 0) --o;
  *o++ = '}';
  out.commit(o);
  return after;
}

}  // namespace strandel::json
