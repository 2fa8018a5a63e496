// The three literals, true, false and null: the one reader of them for
// every walk that takes them from a text (the scanner, the reference,
// takes them letter by letter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace strandel::json {

struct LiteralRead {
  enum Kind : uint8_t { True, False, Null, Cut, Refused };
  Kind kind;
  uint8_t size;  // of a literal read
};

// Whether a literal's letters are compared before the text's end is
// looked at: only for callers that may load five bytes from its first
// letter whatever the end, and that take a cut literal and a refused one
// alike (a cut one may then read as refused). Comparing first is the
// quicker order where most literals are whole.
enum class LiteralOrder : uint8_t { EndFirst, LettersFirst };

// The literal `letters` (of `size` bytes) at p.
template <LiteralOrder kOrder = LiteralOrder::EndFirst>
[[gnu::always_inline]] inline LiteralRead readLiteralAs(const char* p, const char* end,
                                                        const char* letters, uint8_t size,
                                                        LiteralRead::Kind kind) {
  const bool cut = end - p < static_cast<ptrdiff_t>(size);
  if (kOrder == LiteralOrder::EndFirst && cut) return {LiteralRead::Cut, 0};
  if (std::memcmp(p, letters, size) != 0) return {LiteralRead::Refused, 0};
  if (cut) return {LiteralRead::Cut, 0};
  return {kind, size};
}

// The literal whose first letter, t, f or n, is at p: Cut when the text
// ends before its last letter, Refused when its letters differ.
template <LiteralOrder kOrder = LiteralOrder::EndFirst>
[[gnu::always_inline]] inline LiteralRead readLiteral(const char* p, const char* end) {
  switch (*p) {
    case 't':
      return readLiteralAs<kOrder>(p, end, "true", 4, LiteralRead::True);
    case 'f':
      return readLiteralAs<kOrder>(p, end, "false", 5, LiteralRead::False);
    case 'n':
      return readLiteralAs<kOrder>(p, end, "null", 4, LiteralRead::Null);
    default:
      return {LiteralRead::Refused, 0};
  }
}

}  // namespace strandel::json
