// The quick lane's readers of values written as they stand (strings,
// short integers, literals), and its copies in whole blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/utf8.h"
#include "json/grammar/byte_classes.h"
#include "json/grammar/literals.h"
#include "json/simd/block.h"
#include "json/string/string_escape.h"

namespace strandel::json::lane {

// The first byte from p on that is not verbatim ASCII, or a byte at or
// after `end`. A block loaded from before `end` reaches into the padding
// after it (the lane's padding holds one whole block: flat_object.cpp), so
// only `end` is looked at.
[[gnu::always_inline]] inline const char* verbatimRunEnd(const char* p, const char* end) {
  using Block = simd::Native;
  for (;;) {
    const auto mask = notVerbatim(Block::load(p)).bits();
    if (mask != 0) return p + __builtin_ctz(mask);
    p += Block::kBytes;
    if (p >= end) return p;
  }
}

// Finds the end of verbatim strings: strings written as they stand.
class VerbatimStrings {
 public:
  // The byte after the string whose body starts at p, or nullptr.
  [[gnu::always_inline]] const char* end(const char* p, const char* end) const {
    const char* q = verbatimRunEnd(p, end);
    return q < end && *q == '"' ? q + 1 : nullptr;
  }
};

// The byte after an integer of at most 15 digits that starts at p (its
// double is that integer, written with the same digits), or nullptr. Only
// a delimiter may follow, which the caller checks.
[[gnu::always_inline]] inline const char* shortIntegerEnd(const char* p, const char* end) {
  if (*p == '-') ++p;
  if (*p == '0') return p < end ? p + 1 : nullptr;  // digits after it are no delimiter
  unsigned count = leadingDigits(loadWord(p));
  if (count == 8) count += leadingDigits(loadWord(p + 8));
  if (count == 0 || count > 15) return nullptr;
  p += count;
  return p < end ? p : nullptr;  // a run that reaches the end may go on
}

// The byte after the literal `letters` at p, or nullptr; the padding after
// the text can be loaded.
[[gnu::always_inline]] inline const char* literalEnd(const char* p, const char* end,
                                                     const char* letters, uint8_t size) {
  const LiteralRead literal =
      readLiteralAs<LiteralOrder::LettersFirst>(p, end, letters, size, LiteralRead::True);
  return literal.kind <= LiteralRead::Null ? p + literal.size : nullptr;
}

// The byte after the value that starts at p, when it is written as it stands.
[[gnu::always_inline]] inline const char* verbatimValueEnd(const char* p, const char* end,
                                                           const VerbatimStrings& strings) {
  if (static_cast<uint8_t>(*p - '1') < 9) return shortIntegerEnd(p, end);  // the most common
  switch (*p) {
    case '"':
      return strings.end(p + 1, end);
    case 't':
      return literalEnd(p, end, "true", 4);
    case 'f':
      return literalEnd(p, end, "false", 5);
    case 'n':
      return literalEnd(p, end, "null", 4);
    default:
      return shortIntegerEnd(p, end);
  }
}

// Copies `size` bytes in blocks of 16: up to 15 bytes more are loaded from
// the padding after the input (or the scratch) and stored into the room
// after the text. A block loaded past the end of a text in the scratch may
// reach the place it is copied to, which only ever lies after the text:
// each block is loaded whole before it is stored.
inline char* copyBlocks(char* out, const char* from, size_t size) {
  for (size_t i = 0; i < size; i += 16) std::memmove(out + i, from + i, 16);
  return out + size;
}

// The same with a first block of 32 bytes, which most members fill alone:
// up to 31 bytes more are loaded and stored.
inline constexpr size_t kMemberCopiedPast = 32;
// The first block in registers: loaded whole before it is stored, with no
// copy through the stack.
using MemberBlock = std::conditional_t<simd::Native::kBytes == 16, simd::Twice<simd::Native>,
                                       simd::Twice<simd::Twice<simd::Native>>>;
static_assert(MemberBlock::kBytes == kMemberCopiedPast);
inline char* copyMemberBlocks(char* out, const char* from, size_t size) {
  MemberBlock::load(from).store(out);
  if (size > 32) copyBlocks(out + 32, from + 32, size - 32);
  return out + size;
}

// The byte after the string whose opening quotation mark is at p, when
// the writer writes it as it stands: verbatim ASCII, and well-formed
// characters from U+0080 up but U+2028 and U+2029 (which it escapes); or
// nullptr. The lane's padding follows `end`.
[[gnu::always_inline]] inline const char* standingStringEnd(const char* p, const char* end) {
  const char* q = verbatimRunEnd(p + 1, end);
  // Most strings are plain ASCII: the closing quotation mark first.
  if (*q == '"') return q < end ? q + 1 : nullptr;
  while (q < end && static_cast<uint8_t>(*q) >= 0x80) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(q);
    const size_t length = wellFormedUtf8Length(bytes, reinterpret_cast<const uint8_t*>(end));
    if (length == 0 || (length == 3 && isLineOrParagraphSeparator(bytes))) return nullptr;
    q = verbatimRunEnd(q + length, end);
  }
  return q < end && *q == '"' ? q + 1 : nullptr;
}

}  // namespace strandel::json::lane
