// The quick lane for small flat objects, taken in one walk over their bytes.
#include "json/flat_object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "json/byte_classes.h"
#include "json/key_order.h"

namespace strandel::json {

namespace {

// Finds the end of verbatim strings: strings written as they stand.
class VerbatimStrings {
 public:
  // The byte after the string whose body starts at p, or nullptr.
  [[gnu::always_inline]] const char* end(const char* p, const char* end) const {
#if defined(__SSE2__)
    for (;;) {
      const unsigned mask =
          laneMask(notVerbatim(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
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

[[gnu::always_inline]] inline const char* literalEnd(const char* p, const char* end,
                                                     const char* word, size_t length) {
  return std::memcmp(p, word, length) == 0 && end - p >= static_cast<ptrdiff_t>(length) ? p + length
                                                                                        : nullptr;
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

struct Member {
  const char* key;       // from its opening quotation mark
  const char* valueEnd;  // the byte after its value
  uint32_t keySize;      // with both quotation marks
};

// Copies `size` bytes in blocks of 16: up to 15 bytes more are loaded from
// the padding after the input and stored into the room after the text.
char* copyBlocks(char* out, const char* from, size_t size) {
  for (size_t i = 0; i < size; i += 16) std::memcpy(out + i, from + i, 16);
  return out + size;
}

// The members of an object in the order found.
struct Members {
  Member at[kMaxFlatMembers];
  size_t count;
  bool ordered;  // each key's first byte above the one before: in key order, no repeats
};

// The byte after the key whose opening quotation mark is at p, when the
// key is written as it stands, or nullptr.
[[gnu::always_inline]] inline const char* keyEnd(const char* p, const char* end,
                                                 const VerbatimStrings& strings,
                                                 FlatKeyCache& keys) {
  const uint64_t word = loadWord(p + 1);
  FlatKeyCache::Entry& entry = keys.entries[static_cast<uint8_t>(p[1]) & 15];
  if ((word & entry.mask) == entry.word) {
    const char* after = p + entry.keySize;
    return after <= end ? after : nullptr;
  }
  const char* after = strings.end(p + 1, end);
  if (after != nullptr && after - p <= 9) {  // the body and the quotation mark fit in a word
    const auto size = static_cast<uint32_t>(after - p);
    entry.mask = ~uint64_t{0} >> (8 * (9 - size));
    entry.word = word & entry.mask;
    entry.keySize = size;
  }
  return after;
}

// Parses the members of the object whose opening brace is at begin. With
// kSpaced, white space may stand between tokens; without, the parse stops
// at the first white space (most records hold none, and the checks cost).
// Returns the byte after the closing brace, or nullptr with *stop at the
// byte where the parse gave up when white space could have been the cause.
template <bool kSpaced>
const char* parseMembers(const char* begin, const char* end, const VerbatimStrings& strings,
                         FlatKeyCache& keys, Members& found, const char** stop) {
  // Every test of a byte at p is made with p <= end: the byte at end can be
  // loaded (it is padding), and none from end on is taken.
  const char* p = begin + 1;
  auto skipSpace = [&] {
    if constexpr (kSpaced) {
      while (p < end && isJsonSpace(static_cast<uint8_t>(*p))) ++p;
    }
  };
  auto fail = [&] {
    *stop = p;
    return nullptr;
  };
  skipSpace();
  if (*p == '}') {
    found.count = 0;
    found.ordered = true;
    return p < end ? p + 1 : fail();
  }
  // Kept in locals until the end: stores through `found` on every member
  // would cost.
  size_t count = 0;
  bool ordered = true;
  int previous = -1;  // the first byte of the key before
  for (;;) {
    if (p == end || *p != '"' || count == kMaxFlatMembers) return fail();
    Member& m = found.at[count];
    ++count;
    m.key = p;
    p = keyEnd(p, end, strings, keys);
    if (p == nullptr) return nullptr;
    m.keySize = static_cast<uint32_t>(p - m.key);
    // An empty key, before all others, counts as byte 0.
    const int first = m.keySize > 2 ? static_cast<uint8_t>(m.key[1]) : 0;
    ordered &= previous < first;
    previous = first;
    skipSpace();
    if (p == end || *p != ':') return fail();
    ++p;
    skipSpace();
    if (p == end) return fail();
    const char* valueEnd = verbatimValueEnd(p, end, strings);
    if (valueEnd == nullptr) return fail();
    p = m.valueEnd = valueEnd;
    skipSpace();
    if (p == end) return fail();
    if (*p == '}') {
      found.count = count;
      found.ordered = ordered;
      return p + 1;
    }
    if (*p != ',') return fail();
    ++p;
    skipSpace();
  }
}

// The most bytes of a head: the byte in front of a key, the key in
// quotation marks and the colon after it.
constexpr size_t kMaxHeadSize = 16;

// Writes the object at `begin` when its members start with the heads of
// `shape`, in its order, with no white space; returns the byte after its
// closing brace, or nullptr with nothing written.
[[gnu::always_inline]] inline const char* writeShaped(const char* begin, const char* end,
                                                      const VerbatimStrings& strings,
                                                      const FlatKeyCache::Shape& shape,
                                                      TextBuffer& out) {
  // p < end at every head and value: 16 bytes from p can be loaded.
  const char* p = begin;
  const char* starts[kMaxFlatMembers];  // the opening quotation mark of each key
  const char* ends[kMaxFlatMembers];    // the byte after each value
  const size_t count = shape.count;
  for (size_t i = 0; i < count; ++i) {
    const FlatKeyCache::Shape::Head& head = shape.heads[i];
    const uint64_t differ = ((loadWord(p) ^ head.words[0]) & head.masks[0]) |
                            ((loadWord(p + 8) ^ head.words[1]) & head.masks[1]);
    if (differ != 0) return nullptr;
    starts[i] = p + 1;
    p += shape.headSizes[i];
    if (p >= end) return nullptr;
    p = verbatimValueEnd(p, end, strings);
    if (p == nullptr || p == end) return nullptr;  // a delimiter must follow
    ends[i] = p;
  }
  if (*p != '}') return nullptr;
  ++p;
  // The text is never longer than the object's own bytes; the blocks
  // copied may reach up to 32 bytes past its start or 16 past its end.
  const auto size = static_cast<size_t>(p - begin);
  char* o = out.reserve(size + 32);
  if (shape.ordered) {
    // Most such objects are 32 bytes or less: two blocks, no loop.
    std::memcpy(o, begin, 16);
    std::memcpy(o + 16, begin + 16, 16);
    if (size > 32) copyBlocks(o + 32, begin + 32, size - 32);
    out.commit(o + size);
    return p;
  }
  *o++ = '{';
  for (size_t i = 0; i < count; ++i) {
    const size_t at = shape.order[i];
    const auto memberSize = static_cast<size_t>(ends[at] - starts[at]);
    std::memcpy(o, starts[at], 16);
    if (memberSize > 16) copyBlocks(o + 16, starts[at] + 16, memberSize - 16);
    o += memberSize;
    *o++ = ',';
  }
  o[-1] = '}';
  out.commit(o);
  return p;
}

// Keeps the heads of the members of `found` (in text order, found without
// white space) and `order`, their places in key order, in `shape`, when
// every head fits in kMaxHeadSize bytes.
void rememberShape(const Members& found, const uint8_t* order, FlatKeyCache::Shape& shape) {
  shape.count = 0;
  if (found.count == 0) return;
  for (size_t i = 0; i < found.count; ++i) {
    const Member& m = found.at[i];
    const size_t size = m.keySize + 2;
    if (size > kMaxHeadSize) return;
    char bytes[kMaxHeadSize] = {};
    bytes[0] = i == 0 ? '{' : ',';
    std::memcpy(bytes + 1, m.key, m.keySize);
    bytes[size - 1] = ':';
    FlatKeyCache::Shape::Head& head = shape.heads[i];
    for (size_t w = 0; w < 2; ++w) {
      const size_t counted = std::min<size_t>(8, size - std::min(size, 8 * w));
      head.masks[w] = counted == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * counted)) - 1;
      head.words[w] = loadWord(bytes + 8 * w) & head.masks[w];
    }
    shape.headSizes[i] = static_cast<uint8_t>(size);
    shape.order[i] = order != nullptr ? order[i] : static_cast<uint8_t>(i);
  }
  shape.ordered = found.ordered;
  shape.count = static_cast<uint8_t>(found.count);
}

// The bytes of the key of the member at `place` of a Members.
std::string_view flatKey(const void* found, uint64_t place) {
  const Member& m = static_cast<const Members*>(found)->at[place];
  return {m.key + 1, m.keySize - 2};
}

// The places of the members of `found` in key order, into `sorted`; false
// when a key is repeated (the last one must win, which the general path
// does). Sets found.ordered when they are in key order already.
[[gnu::noinline]] bool orderMembers(Members& found, uint8_t* sorted) {
  static_assert(kMaxFlatMembers <= kRankedKeys);
  KeyRecord keys[kMaxFlatMembers];
  for (size_t i = 0; i < found.count; ++i) {
    const Member& m = found.at[i];
    // The padding after the text makes eight bytes loadable from any key.
    keys[i] = {keyPrefix(m.key + 1, m.keySize - 2, m.key + 9), i};
  }
  if (rankKeys(keys, found.count, sorted, {&flatKey, &found}) < found.count) return false;
  bool ordered = true;
  for (size_t i = 0; i < found.count; ++i) ordered &= sorted[i] == i;
  found.ordered = ordered;
  return true;
}

// Every object the quick lane takes whose heads it does not know.
[[gnu::noinline]] const char* writeParsed(const char* begin, const char* end, FlatKeyCache& keys,
                                          FlatKeyCache::Shape& shape, TextBuffer& out) {
  const VerbatimStrings strings;
  Members found;
  bool spaced = false;
  const uint8_t* order = nullptr;  // places in key order, else found.at is in key order
  uint8_t sorted[kMaxFlatMembers];
  const char* stop = end;
  const char* after = parseMembers<false>(begin, end, strings, keys, found, &stop);
  if (after == nullptr) {
    if (stop >= end || !isJsonSpace(static_cast<uint8_t>(*stop))) return nullptr;
    spaced = true;
    after = parseMembers<true>(begin, end, strings, keys, found, &stop);
    if (after == nullptr) return nullptr;
  }
  if (!found.ordered) {
    if (!orderMembers(found, sorted)) return nullptr;
    if (!found.ordered) order = sorted;
  }
  if (!spaced) rememberShape(found, order, shape);

  // The text is never longer than the object's own bytes.
  const auto size = static_cast<size_t>(after - begin);
  char* o = out.reserve(size + 16);
  if (found.ordered && !spaced) {
    out.commit(copyBlocks(o, begin, size));
    return after;
  }
  *o++ = '{';
  for (size_t i = 0; i < found.count; ++i) {
    const Member& m = found.at[order != nullptr ? order[i] : i];
    if (!spaced) {
      o = copyBlocks(o, m.key, static_cast<size_t>(m.valueEnd - m.key));
    } else {
      o = copyBlocks(o, m.key, m.keySize);
      *o++ = ':';
      const char* value = m.key + m.keySize;
      while (*value != ':') ++value;
      ++value;
      while (isJsonSpace(static_cast<uint8_t>(*value))) ++value;
      o = copyBlocks(o, value, static_cast<size_t>(m.valueEnd - value));
    }
    *o++ = ',';
  }
  if (found.count > 0) --o;
  *o++ = '}';
  out.commit(o);
  return after;
}

}  // namespace

const char* writeFlatObject(const char* begin, const char* end, FlatKeyCache& keys,
                            TextBuffer& out) {
  if (begin == end || *begin != '{') return nullptr;
  FlatKeyCache::Shape& shape = keys.shapes[static_cast<uint8_t>(begin[2]) & 7];
  if (shape.count != 0) {
    const char* after = writeShaped(begin, end, VerbatimStrings(), shape, out);
    if (after != nullptr) return after;
  }
  return writeParsed(begin, end, keys, shape, out);
}

}  // namespace strandel::json
