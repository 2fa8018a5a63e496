// Writing strings as quoted, escaped JSON text, in blocks (of the native
// width) where nothing needs escaping.
#include "json/string/string_escape.h"

#include <cstdint>
#include <cstring>

#include "json/grammar/byte_classes.h"

namespace strandel::json {

namespace {

using Block = simd::Native;

// A mask of the bytes of `block` that need a look: those escaped in
// output, and of the bytes from 0x80 up the lead byte of U+2028 and U+2029.
[[gnu::always_inline]] inline Block::Bits specialBytes(Block block) {
  return (escapedInOutput(block) | block.eq(kSeparatorLead)).bits();
}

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

// Each block is stored before it is looked at: the room kept
// for the escapes of the bytes not yet written leaves space for it.
char* writeQuoted(char* out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  char* o = out;
  *o++ = '"';
  for (;;) {
    while (end - p >= static_cast<ptrdiff_t>(Block::kBytes)) {
      const Block block = Block::load(p);
      block.store(o);
      const auto mask = specialBytes(block);
      if (mask != 0) {
        const auto n = static_cast<unsigned>(__builtin_ctz(mask));
        p += n;
        o += n;
        goto special;
      }
      p += Block::kBytes;
      o += Block::kBytes;
    }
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
  special:
    o = writeSpecial(o, &p, end);
  }
  *o++ = '"';
  return o;
}

// The same with loads that may reach up to a block past the end.
char* writeQuotedOverreading(char* out, std::string_view bytes, const char* readable) {
  // A block stored from the last bytes reaches past their escapes by less
  // than a block: the slack of quotedStringRoom.
  static_assert(Block::kBytes <= quotedStringRoom(0) - 2);
  if (readable - bytes.data() - static_cast<ptrdiff_t>(bytes.size()) <
      static_cast<ptrdiff_t>(Block::kBytes)) {
    return writeQuoted(out, bytes);
  }
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  char* o = out;
  *o++ = '"';
  for (;;) {
    const Block block = Block::load(p);
    block.store(o);
    auto mask = specialBytes(block);
    const ptrdiff_t left = end - p;
    // The end stops too.
    if (left < static_cast<ptrdiff_t>(Block::kBytes)) mask = (mask | 1u << left) & ((2u << left) - 1);
    if (mask == 0) {
      p += Block::kBytes;
      o += Block::kBytes;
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
}

}  // namespace

char* writeQuotedString(char* out, std::string_view bytes, const char* readable) {
  return writeQuotedOverreading(out, bytes, readable);
}

}  // namespace strandel::json
