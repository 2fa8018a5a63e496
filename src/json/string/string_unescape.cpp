// Unescaping string literal bodies, with ill-formed UTF-8 repaired to U+FFFD.
#include "json/string/string_unescape.h"

#include <cstring>

#include "base/utf8.h"
#include "json/grammar/byte_classes.h"

namespace strandel::json {

namespace {

using unescape::kReplacement;

// Copies the bytes from `*p` up to the first backslash, control byte or
// byte from 0x80 up (and quotation mark, when `kUntilQuote`), or `end`, to
// `*out`, and moves both past them. Whole blocks are stored before they
// are looked at: the output has room for three bytes per input byte, so a
// block never reaches past it while a block of input is left.
template <bool kUntilQuote>
void copyAsciiRun(const uint8_t** p, const uint8_t* end, char** out) {
  using Block = simd::Native;
  const uint8_t* in = *p;
  char* o = *out;
  while (end - in >= static_cast<ptrdiff_t>(Block::kBytes)) {
    const Block block = Block::load(in);
    block.store(o);
    // Compared as signed, the control bytes and those from 0x80 up are
    // the ones below 0x20.
    Block special = block.eq('\\') | block.signedBelow(0x20);
    if constexpr (kUntilQuote) special = special | block.eq('"');
    const auto mask = special.bits();
    if (mask != 0) {
      const auto n = static_cast<unsigned>(__builtin_ctz(mask));
      *p = in + n;
      *out = o + n;
      return;
    }
    in += Block::kBytes;
    o += Block::kBytes;
  }
  while (in < end && *in != '\\' && *in >= 0x20 && *in < 0x80 && !(kUntilQuote && *in == '"')) {
    *o++ = static_cast<char>(*in++);
  }
  *p = in;
  *out = o;
}

// Unescapes from `p` to `end`, or when `kUntilQuote` up to the first
// quotation mark that is not escaped (the end of the literal). *stop is
// set to where it stopped: that quotation mark, or `end` when the text
// ended first (also inside an escape), or nullptr at a control byte or an
// escape the grammar does not have. Returns the number of bytes written.
template <bool kUntilQuote>
size_t unescapeBody(const uint8_t* p, const uint8_t* end, char* out, const uint8_t** stop) {
  char* o = out;
  for (;;) {
    copyAsciiRun<kUntilQuote>(&p, end, &o);
    if (p >= end) break;
    uint8_t byte = *p;
    if (kUntilQuote && byte == '"') break;
    if (byte == '\\') {
      if (end - p < 2) {
        p = end;
        break;
      }
      const uint8_t code = p[1];
      if (code != 'u') {
        // A lookup rather than a jump per escape letter: the letters come
        // in no order a branch could learn.
        const uint8_t escaped = unescape::kLetterByte[code];
        if (escaped == 0) {
          p = nullptr;
          break;
        }
        *o++ = static_cast<char>(escaped);
        p += 2;
        continue;
      }
      const unescape::UnicodeEscape escape = unescape::readUnicodeEscape(p, end);
      if (escape.length <= 0) {
        p = escape.length == 0 ? end : nullptr;
        break;
      }
      o = writeUtf8(o, escape.codePoint);
      p += escape.length;
      continue;
    }
    if (byte < 0x20) {
      p = nullptr;
      break;
    }
    // Bytes from 0x80 up, often several characters in a row.
    do {
      size_t length = wellFormedUtf8Length(p, end);
      if (length == 0) {
        // One replacement character for each byte at which decoding fails.
        o = writeUtf8(o, kReplacement);
        ++p;
        continue;
      }
      o[0] = static_cast<char>(p[0]);
      o[1] = static_cast<char>(p[1]);
      if (length > 2) o[2] = static_cast<char>(p[2]);
      if (length > 3) o[3] = static_cast<char>(p[3]);
      o += length;
      p += length;
    } while (p < end && *p >= 0x80);
  }
  *stop = p;
  return static_cast<size_t>(o - out);
}
}  // namespace

size_t unescapeString(std::string_view escaped, char* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(escaped.data());
  const uint8_t* stop;
  return unescapeBody<false>(p, p + escaped.size(), out, &stop);
}

size_t unescapeStringUntilQuote(const char* body, const char* end, char* out, const char** close) {
  const uint8_t* stop;
  size_t written = unescapeBody<true>(reinterpret_cast<const uint8_t*>(body),
                                      reinterpret_cast<const uint8_t*>(end), out, &stop);
  *close = reinterpret_cast<const char*>(stop);
  return written;
}

}  // namespace strandel::json
