#include "json/string_escape.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace strandel::json {

namespace {

// What the escaper does with each byte.
enum ByteClass : uint8_t {
  kCopy = 0,       // written as itself
  kEscape = 1,     // written as an escape
  kMultiByte = 2,  // 0x80 and above: decoded as UTF-8 first
};

constexpr std::array<uint8_t, 256> makeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 0x20; ++c) classes[c] = kEscape;
  for (int c : {'"', '\\', '<', '>', '&'}) classes[c] = kEscape;
  for (int c = 0x80; c < 0x100; ++c) classes[c] = kMultiByte;
  return classes;
}
constexpr std::array<uint8_t, 256> kByteClass = makeByteClasses();

constexpr char kHex[] = "0123456789abcdef";

// True when none of the eight bytes of `word` needs a look: each is ASCII,
// at least 0x20, and none of '"', '\\', '<', '>' and '&'.
bool isPlainWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHigh = 0x8080808080808080;
  auto hasZeroByte = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const uint64_t control = (word - kOnes * 0x20) & ~word & kHigh;
  const uint64_t quoteOrAmpersand = hasZeroByte((word | kOnes * 0x04) ^ (kOnes * 0x26));
  const uint64_t angle = hasZeroByte((word | kOnes * 0x02) ^ (kOnes * 0x3E));
  const uint64_t backslash = hasZeroByte(word ^ (kOnes * 0x5C));
  return ((word & kHigh) | control | quoteOrAmpersand | angle | backslash) == 0;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// U+2028 and U+2029 end lines in some script parsers, so they are escaped.
bool isLineOrParagraphSeparator(const unsigned char* bytes, size_t length) {
  return length == 3 && bytes[0] == 0xE2 && bytes[1] == 0x80 && (bytes[2] & 0xFE) == 0xA8;
}

void appendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '\b':
      out.append("\\b", 2);
      return;
    case '\t':
      out.append("\\t", 2);
      return;
    case '\n':
      out.append("\\n", 2);
      return;
    case '\f':
      out.append("\\f", 2);
      return;
    case '\r':
      out.append("\\r", 2);
      return;
    case '"':
      out.append("\\\"", 2);
      return;
    case '\\':
      out.append("\\\\", 2);
      return;
    default: {
      const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, 6);
    }
  }
}

// The end of the run of bytes from `i` on that are written unchanged: it
// stops at the first byte to escape, at the first byte that begins no
// well-formed sequence, at U+2028 or U+2029, or at the end.
size_t plainRunEnd(const unsigned char* s, size_t i, size_t size) {
  for (;;) {
    while (size - i >= 8) {
      uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (!isPlainWord(word)) break;
      i += 8;
    }
    // Up to the byte that stopped the word loop, then through the multi-byte
    // sequences from there, so non-ASCII text is not tried a word at a time.
    while (i < size && kByteClass[s[i]] == kCopy) ++i;
    while (i < size && kByteClass[s[i]] == kMultiByte) {
      const size_t length = wellFormedSequenceLength(s + i, size - i);
      if (length == 0 || isLineOrParagraphSeparator(s + i, length)) return i;
      i += length;
    }
    if (i == size || kByteClass[s[i]] == kEscape) return i;
  }
}

}  // namespace

size_t wellFormedSequenceLength(const unsigned char* bytes, size_t available) {
  const unsigned char lead = bytes[0];
  size_t length;
  unsigned char secondLow = 0x80, secondHigh = 0xBF;  // range allowed for the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;   // no overlong forms
    if (lead == 0xED) secondHigh = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;   // no overlong forms
    if (lead == 0xF4) secondHigh = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (available < length) return 0;
  if (bytes[1] < secondLow || bytes[1] > secondHigh) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!isContinuation(bytes[i])) return 0;
  }
  return length;
}

void appendQuotedString(std::string& out, std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  out.push_back('"');
  size_t i = 0;
  for (;;) {
    const size_t runEnd = plainRunEnd(s, i, size);
    out.append(bytes.data() + i, runEnd - i);
    i = runEnd;
    if (i == size) break;
    if (kByteClass[s[i]] == kEscape) {
      appendEscape(out, s[i]);
      ++i;
    } else if (wellFormedSequenceLength(s + i, size - i) == 0) {
      out.append("\\ufffd", 6);  // the walk goes on at the next byte
      ++i;
    } else {
      out.append(s[i + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      i += 3;
    }
  }
  out.push_back('"');
}

}  // namespace strandel::json
