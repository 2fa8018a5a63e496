// Key sequences met before: an object whose members start with the heads
// of a remembered shape, in its order and with no white space, is written
// without a look at each key and without a sort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/text_buffer.h"
#include "json/keys/key_memory.h"
#include "json/records/members.h"
#include "json/records/verbatim_text.h"
#include "json/simd/block.h"

namespace strandel::json::lane {

// A head is compared in one block of 16 bytes, or two where the width has
// 8; a bit for each byte that is the same.
using HeadBlock = std::conditional_t<simd::Native::kBytes >= KeyShape::kMaxHeadSize, simd::Native,
                                     simd::Twice<simd::Native>>;
static_assert(HeadBlock::kBytes == KeyShape::kMaxHeadSize);
inline constexpr uint64_t kAllHeadBytes = (uint64_t{1} << KeyShape::kMaxHeadSize) - 1;

// Matches the members of the object at `begin` with the heads of `shape`,
// in its order, with no white space, and values written as they stand;
// keeps the byte after each value in `ends` when asked (a member starts
// one byte after the one before ends). Returns the byte after the closing
// brace, or nullptr.
template <bool kKeepEnds>
[[gnu::always_inline]] inline const char* matchShape(const char* begin, const char* end,
                                                     const VerbatimStrings& strings,
                                                     const KeyShape& shape, const char** ends) {
  // p < end at every head and value: 16 bytes from p can be loaded.
  const char* p = begin;
  const size_t count = shape.count;
  for (size_t i = 0; i < count; ++i) {
    const KeyShape::Head& head = shape.heads[i];
    const uint64_t same = (HeadBlock::load(p) ^ HeadBlock::load(head.bytes)).eq(0).bits();
    if ((same | head.ignored) != kAllHeadBytes) return nullptr;
    p += head.size;
    if (p >= end) return nullptr;
    p = verbatimValueEnd(p, end, strings);
    if (p == nullptr || p == end) return nullptr;  // a delimiter must follow
    if constexpr (kKeepEnds) ends[i] = p;
  }
  return *p == '}' ? p + 1 : nullptr;
}

// An object of a shape whose keys are not in key order: its members copied
// in key order.
[[gnu::always_inline]] inline const char* writeShapedInKeyOrder(const char* begin, const char* end,
                                                                const VerbatimStrings& strings,
                                                                const KeyShape& shape,
                                                                TextBuffer& out) {
  const char* ends[kMaxFlatMembers];
  const char* p = matchShape<true>(begin, end, strings, shape, ends);
  if (p == nullptr) return nullptr;
  // The text is never longer than the object's own bytes; the blocks
  // copied may reach up to 16 bytes past its end.
  char* o = out.reserve(static_cast<size_t>(p - begin) + 32);
  *o++ = '{';
  // The count is read once: the bytes written might be it, as far as the
  // compiler knows.
  const size_t count = shape.count;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = shape.order[i];
    const char* start = at == 0 ? begin + 1 : ends[at - 1] + 1;
    const auto memberSize = static_cast<size_t>(ends[at] - start);
    std::memcpy(o, start, 16);
    if (memberSize > 16) copyBlocks(o + 16, start + 16, memberSize - 16);
    o += memberSize;
    *o++ = ',';
  }
  o[-1] = '}';
  out.commit(o);
  return p;
}

// Writes the object at `begin` when its members start with the heads of
// `shape`, in its order, with no white space; returns the byte after its
// closing brace, or nullptr with nothing written.
[[gnu::always_inline]] inline const char* writeShaped(const char* begin, const char* end,
                                                      const VerbatimStrings& strings,
                                                      const KeyShape& shape, TextBuffer& out) {
  if (!shape.ordered) return writeShapedInKeyOrder(begin, end, strings, shape, out);
  const char* p = matchShape<false>(begin, end, strings, shape, nullptr);
  if (p == nullptr) return nullptr;
  // Written as it stands. The blocks copied may reach up to 32 bytes past
  // its start or 16 past its end.
  const auto size = static_cast<size_t>(p - begin);
  char* o = out.reserve(size + 32);
  // Most such objects are 32 bytes or less: two blocks, no loop.
  std::memcpy(o, begin, 16);
  std::memcpy(o + 16, begin + 16, 16);
  if (size > 32) copyBlocks(o + 32, begin + 32, size - 32);
  out.commit(o + size);
  return p;
}

// Keeps the heads of the members of `found` (in text order, found without
// white space) and `order`, their places in key order, in `shape`, when
// every head fits in KeyShape::kMaxHeadSize bytes.
inline void rememberShape(const Members& found, const uint8_t* order, KeyShape& shape) {
  shape.count = 0;
  if (found.count == 0) return;
  for (size_t i = 0; i < found.count; ++i) {
    const Member& m = found.at[i];
    const size_t size = m.keySize + 2;
    if (size > KeyShape::kMaxHeadSize) return;
    char bytes[KeyShape::kMaxHeadSize] = {};
    bytes[0] = i == 0 ? '{' : ',';
    std::memcpy(bytes + 1, m.key, m.keySize);
    bytes[size - 1] = ':';
    KeyShape::Head& head = shape.heads[i];
    std::memcpy(head.bytes, bytes, sizeof bytes);
    head.ignored = kAllHeadBytes & ~((uint64_t{1} << size) - 1);
    head.size = size;
    shape.order[i] = order != nullptr ? order[i] : static_cast<uint8_t>(i);
  }
  shape.ordered = found.ordered;
  shape.count = static_cast<uint8_t>(found.count);
}

}  // namespace strandel::json::lane
