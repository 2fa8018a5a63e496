#include "json/string_escape.h"

#include <array>
#include <cstdint>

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

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// U+2028 and U+2029 end lines in some script parsers, so they are escaped.
bool isLineOrParagraphSeparator(const unsigned char* bytes, size_t length) {
  return length == 3 && bytes[0] == 0xE2 && bytes[1] == 0x80 && (bytes[2] & 0xFE) == 0xA8;
}

void appendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '\b': out.append("\\b", 2); return;
    case '\t': out.append("\\t", 2); return;
    case '\n': out.append("\\n", 2); return;
    case '\f': out.append("\\f", 2); return;
    case '\r': out.append("\\r", 2); return;
    case '"': out.append("\\\"", 2); return;
    case '\\': out.append("\\\\", 2); return;
    default: {
      const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, 6);
    }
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
  while (i < size) {
    // Take the longest run that is copied unchanged, then handle one escape.
    const size_t runStart = i;
    size_t sequence = 0;
    while (i < size) {
      const uint8_t cls = kByteClass[s[i]];
      if (cls == kCopy) {
        ++i;
        continue;
      }
      if (cls == kEscape) break;
      sequence = wellFormedSequenceLength(s + i, size - i);
      if (sequence == 0 || isLineOrParagraphSeparator(s + i, sequence)) break;
      i += sequence;
      sequence = 0;
    }
    out.append(bytes.data() + runStart, i - runStart);
    if (i == size) break;
    if (kByteClass[s[i]] == kEscape) {
      appendEscape(out, s[i]);
      ++i;
    } else if (sequence == 0) {
      out.append("\\ufffd", 6);  // the walk goes on at the next byte
      ++i;
    } else {
      out.append(s[i + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      i += sequence;
    }
  }
  out.push_back('"');
}

}  // namespace strandel::json
