// String literal bodies to well-formed UTF-8.
#include <cstring>

#include "json/value_builder.h"

namespace strandel::json {

namespace {
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that begins at p with a byte
// from 0x80 up, or 0 when the bytes there do not form one before `end`:
// no overlong forms, no encoded surrogates, nothing above U+10FFFF.
size_t wellFormedLength(const uint8_t* p, const uint8_t* end) {
  size_t available = static_cast<size_t>(end - p);
  uint8_t lead = p[0];
  if (lead >= 0xC2 && lead <= 0xDF) return available >= 2 && isContinuation(p[1]) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
    uint8_t high = lead == 0xED ? 0x9F : 0xBF;
    return available >= 3 && p[1] >= low && p[1] <= high && isContinuation(p[2]) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
    uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
    return available >= 4 && p[1] >= low && p[1] <= high && isContinuation(p[2]) &&
                   isContinuation(p[3])
               ? 4
               : 0;
  }
  return 0;
}

// True when none of the eight bytes needs a closer look: all are ASCII,
// none is a control byte or a backslash.
bool isPlainAsciiWord(uint64_t word) {
  uint64_t belowSpace = (word - kOnes * 0x20) & ~word & kHighBits;
  uint64_t notBackslash = word ^ (kOnes * '\\');
  uint64_t backslash = (notBackslash - kOnes) & ~notBackslash & kHighBits;
  return ((word & kHighBits) | belowSpace | backslash) == 0;
}

int hexValue(uint8_t digit) {
  if (digit <= '9') return digit - '0';
  return (digit | 0x20) - 'a' + 10;
}

unsigned readHex4(const uint8_t* p) {
  return static_cast<unsigned>(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 |
                               hexValue(p[2]) << 4 | hexValue(p[3]));
}

bool isHex4Escape(const uint8_t* p, const uint8_t* end) {
  return end - p >= 6 && p[0] == '\\' && p[1] == 'u';
}

char* writeUtf8(char* out, unsigned codePoint) {
  if (codePoint < 0x80) {
    *out++ = static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    *out++ = static_cast<char>(0xC0 | codePoint >> 6);
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *out++ = static_cast<char>(0xE0 | codePoint >> 12);
    *out++ = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | codePoint >> 18);
    *out++ = static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

constexpr unsigned kReplacement = 0xFFFD;
}  // namespace

bool isPlainString(std::string_view escaped) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(escaped.data());
  const uint8_t* end = p + escaped.size();
  while (p < end) {
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (isPlainAsciiWord(word)) {
        p += 8;
        continue;
      }
    }
    uint8_t byte = *p;
    if (byte < 0x80) {
      if (byte < 0x20 || byte == '\\') return false;
      ++p;
      continue;
    }
    size_t length = wellFormedLength(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

size_t unescapeString(std::string_view escaped, char* out) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(escaped.data());
  const uint8_t* end = p + escaped.size();
  char* o = out;
  while (p < end) {
    uint8_t byte = *p;
    if (byte == '\\') {
      if (end - p < 2) break;  // cannot happen in an accepted literal
      uint8_t code = p[1];
      p += 2;
      switch (code) {
        case 'b': *o++ = '\b'; break;
        case 'f': *o++ = '\f'; break;
        case 'n': *o++ = '\n'; break;
        case 'r': *o++ = '\r'; break;
        case 't': *o++ = '\t'; break;
        case 'u': {
          if (end - p < 4) return static_cast<size_t>(o - out);  // cannot happen either
          unsigned codePoint = readHex4(p);
          p += 4;
          if (codePoint >= 0xD800 && codePoint <= 0xDBFF && isHex4Escape(p, end)) {
            unsigned low = readHex4(p + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
              codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
              p += 6;
            }
          }
          // A surrogate left unpaired gives the replacement character; an
          // escape after it is decoded by itself.
          if (codePoint >= 0xD800 && codePoint <= 0xDFFF) codePoint = kReplacement;
          o = writeUtf8(o, codePoint);
          break;
        }
        default:  // the quotation mark, backslash and slash stand for themselves
          *o++ = static_cast<char>(code);
      }
    } else if (byte < 0x80) {
      *o++ = static_cast<char>(byte);
      ++p;
    } else {
      size_t length = wellFormedLength(p, end);
      if (length == 0) {
        // One replacement character for each byte at which decoding fails.
        o = writeUtf8(o, kReplacement);
        ++p;
      } else {
        std::memcpy(o, p, length);
        o += length;
        p += length;
      }
    }
  }
  return static_cast<size_t>(o - out);
}

}  // namespace strandel::json
