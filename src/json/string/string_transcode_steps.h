// The steps that every block loop of the string transcoder shares: the text
// of one character or escape that is not copied as it stands, the quick
// texts of "<", ">" and "&", and which escapes are written as they stand.
// Only the transcoder includes it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "json/grammar/byte_classes.h"
#include "json/string/string_escape.h"
#include "json/string/string_unescape.h"

namespace strandel::json::transcode_detail {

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
inline constexpr std::array<AsciiEscape, 256> kLetterText = makeLetterTexts();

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
[[gnu::always_inline]] inline Step transcodeOne(const uint8_t** at, const uint8_t* end,
                                                char** out) {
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
    // The other ASCII bytes that come here are the quotation mark, the
    // control bytes and those escaped on output.
    if (byte <= '"') return byte == '"' ? Step::kClosed : Step::kRefused;
    const AsciiEscape& text = kAsciiEscapes[byte];
    std::memcpy(o, text.text, 8);
    *out = o + text.length;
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

// The escapes of "<", ">" and "&", the stops met most, which are taken
// without a look at any other kind: their texts, and their lengths, 0 for
// every other byte. Apart, so that the byte indexes both.
struct QuickEscapes {
  std::array<std::array<char, 8>, 256> text{};
  std::array<uint8_t, 256> length{};
};
constexpr QuickEscapes makeQuickEscapes() {
  QuickEscapes quick;
  for (int byte : {'<', '>', '&'}) {
    const AsciiEscape& escape = kAsciiEscapes[byte];
    for (size_t i = 0; i < 8; ++i) quick.text[byte][i] = escape.text[i];
    quick.length[byte] = escape.length;
  }
  return quick;
}
inline constexpr QuickEscapes kQuick = makeQuickEscapes();
// All of them six bytes long, so that the block loops add a constant.
inline constexpr size_t kQuickLength = 6;
static_assert(kQuick.length['<'] == kQuickLength && kQuick.length['>'] == kQuickLength &&
              kQuick.length['&'] == kQuickLength);

// Escapes whose record text is the escape itself, so that the block loops
// leave them where the copy of the text around them put them: by the
// letter after the backslash, the one-letter escapes kept as they stand
// ("\n" stays "\n", but "\/" becomes "/"), and "u", whose escape is kept
// when it is the six-byte escape the writer writes for its character
// ("\u001f", "\u003c" or "\u2028", not "\u001F", "\u0008" or "\u0041").
enum EscapeKind : uint8_t { kNotKept, kKeptLetter, kUnicodeLetter };
constexpr std::array<uint8_t, 256> makeEscapeKinds() {
  std::array<uint8_t, 256> kinds{};
  for (int letter = 0; letter < 256; ++letter) {
    const AsciiEscape& text = kLetterText[letter];
    if (text.length == 2 && text.text[0] == '\\' && text.text[1] == letter)
      kinds[letter] = kKeptLetter;
  }
  kinds['u'] = kUnicodeLetter;
  return kinds;
}
inline constexpr std::array<uint8_t, 256> kEscapeKind = makeEscapeKinds();

// By the sixth byte of a "\u00" escape, the fifth bytes (digits from '0'
// to '7', a bit for each by its value) with which it is the escape the
// writer writes for that byte below 0x80.
constexpr std::array<uint8_t, 256> makeKeptUnicodeEscapes() {
  std::array<uint8_t, 256> kept{};
  for (int byte = 0; byte < 0x80; ++byte) {
    const AsciiEscape& text = kAsciiEscapes[byte];
    if (text.length != 6) continue;
    kept[static_cast<uint8_t>(text.text[5])] |= static_cast<uint8_t>(1 << (text.text[4] - '0'));
  }
  return kept;
}
inline constexpr std::array<uint8_t, 256> kKeptUnicodeEscape = makeKeptUnicodeEscapes();

// Whether the "\u" escape at `p`, whose six bytes may be loaded, is kept:
// one of a byte below 0x80, or of U+2028 or U+2029 ("\u2028", "\u2029").
[[gnu::always_inline]] inline bool isKeptUnicodeEscape(const uint8_t* p) {
  if (p[3] != '0') return false;
  if (p[2] == '0') {
    const auto fifth = static_cast<uint8_t>(p[4] - '0');
    return fifth < 8 && (kKeptUnicodeEscape[p[5]] >> fifth & 1) != 0;
  }
  return p[2] == '2' && p[4] == '2' && (p[5] | 1) == '9';
}

// Of the backslashes of a block that begins where a character or an
// escape does (the bits of `backslashes`), those that begin an escape: in
// each run of backslashes, every other one from its first, as the letter
// of an escape is no backslash that begins another.
[[gnu::always_inline]] inline uint64_t escapeStarts(uint64_t backslashes) {
  constexpr uint64_t kEvenBits = 0x5555555555555555;
  const uint64_t runStarts = backslashes & ~(backslashes << 1);
  // A run's first bit added to it carries through the run and clears it:
  // so the runs that begin at an even place are told from the others.
  const uint64_t evenRuns = backslashes & ~(backslashes + (runStarts & kEvenBits));
  return (evenRuns & kEvenBits) | (backslashes & ~evenRuns & ~kEvenBits);
}

}  // namespace strandel::json::transcode_detail
