// The quick lane for records, taken in one walk over their bytes.
#include "json/records/flat_object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "json/grammar/byte_classes.h"
#include "json/keys/key_order.h"
#include "json/number/number_text.h"
#include "json/number/number_token.h"
#include "json/number/parse_number.h"
#include "json/string/string_escape.h"
#include "json/string/string_transcode.h"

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

// Copies `size` bytes in blocks of 16: up to 15 bytes more are loaded from
// the padding after the input (or the scratch) and stored into the room
// after the text. A block loaded past the end of a text in the scratch may
// reach the place it is copied to, which only ever lies after the text:
// each block is loaded whole before it is stored.
char* copyBlocks(char* out, const char* from, size_t size) {
  for (size_t i = 0; i < size; i += 16) std::memmove(out + i, from + i, 16);
  return out + size;
}

// The same with a first block of 32 bytes, which most members fill alone:
// up to 31 bytes more are loaded and stored.
inline constexpr size_t kMemberCopiedPast = 32;
char* copyMemberBlocks(char* out, const char* from, size_t size) {
  char first[32];
  std::memcpy(first, from, 32);
  std::memcpy(out, first, 32);
  if (size > 32) copyBlocks(out + 32, from + 32, size - 32);
  return out + size;
}

// The byte after the string whose opening quotation mark is at p, when
// the writer writes it as it stands: verbatim ASCII, and well-formed
// characters from U+0080 up but U+2028 and U+2029 (which it escapes); or
// nullptr.
const char* standingStringEnd(const char* p, const char* end, const char* readable) {
  const char* q = skipVerbatimAscii(p + 1, end, readable);
  while (q < end && static_cast<uint8_t>(*q) >= 0x80) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(q);
    const size_t length = wellFormedUtf8Length(bytes, reinterpret_cast<const uint8_t*>(end));
    if (length == 0 || (length == 3 && isLineOrParagraphSeparator(bytes))) return nullptr;
    q = skipVerbatimAscii(q + length, end, readable);
  }
  return q < end && *q == '"' ? q + 1 : nullptr;
}

// The record text of a value: its own bytes in the input, or bytes built
// in the lane's scratch.
struct Text {
  const char* at;
  size_t size;
};

// One member: its key (written as it stands) and its value's record text.
struct Member {
  const char* key;  // from its opening quotation mark
  Text value;
  uint32_t keySize;  // with both quotation marks
};

// The members of an object in the order found.
struct Members {
  Member at[kMaxFlatMembers];
  // Each member's key record: its key's prefix (keyPrefix) and its place
  // in `at`, taken as its key is parsed, for ordering the members.
  KeyRecord keys[kMaxFlatMembers + 1];
  size_t count;
  bool ordered;  // each key's first byte above the one before: in key order, no repeats
};

// Elements of an array in the lane.
constexpr size_t kMaxLaneElements = 64;
// Bytes of record text of nested containers one object may need.
constexpr size_t kScratchSize = 16 * 1024;

// What one walk of the lane over an object shares: where the input ends,
// the keys met, and the scratch that nested containers are written into
// before their parent is.
struct Lane {
  const char* end;
  const char* readable;  // end and the padding after it
  KeyMemory& keys;
  const VerbatimStrings strings;
  char* scratch;        // the next free byte
  char* scratchLimit;   // the end of the scratch, less the room copies run over
  // Every value so far was one that key sequences met before may stand for
  // (verbatimValueEnd takes it): no container, no other number.
  bool flat = true;
  // White space stood between some tokens: the object's text is not its
  // record text, nor a sequence of heads to remember.
  bool spaced = false;
};

// Room in the scratch for `size` bytes, or nullptr.
char* scratchRoom(Lane& lane, size_t size) {
  if (static_cast<size_t>(lane.scratchLimit - lane.scratch) < size) return nullptr;
  char* at = lane.scratch;
  lane.scratch += size;
  return at;
}

// Passes the white space at p. Most records hold none, so it is looked
// for only where the byte a token needs is missing.
[[gnu::noinline]] const char* passSpace(const char* p, Lane& lane) {
  const char* q = p;
  while (q < lane.end && isJsonSpace(static_cast<uint8_t>(*q))) ++q;
  if (q != p) lane.spaced = true;
  return q;
}

const char* parseObject(const char* begin, Lane& lane, unsigned depth, Members& found);
const char* parseArray(const char* begin, Lane& lane, unsigned depth, Text& text);
const char* valueAfterSpace(const char* p, Lane& lane, unsigned depth, Text& text);
size_t membersSize(const Members& found);
char* writeMembers(char* o, const Members& found, const uint8_t* order);
bool orderMembers(const Members& found, uint8_t* sorted);

// The size of an object's record text.
size_t membersSize(const Members& found) {
  size_t size = found.count == 0 ? 2 : 1 + found.count;
  for (size_t i = 0; i < found.count; ++i) {
    size += found.at[i].keySize + 1 + found.at[i].value.size;
  }
  return size;
}

// A string at p that the writer does not write as it stands: its record
// text, escaped, into the scratch. The byte after it, or nullptr.
[[gnu::noinline]] const char* rewrittenString(const char* p, Lane& lane, Text& text) {
  lane.flat = false;
  // Its closing quotation mark first, so that the room for its text is
  // that of its own bytes; the transcoder checks every escape.
  const char* q = p + 1;
  for (;;) {
    q = skipStringBody(q, lane.end);
    if (q >= lane.end || *q == '"') break;
    if (*q != '\\') return nullptr;  // a control byte
    q += 2;
  }
  if (q >= lane.end) return nullptr;
  const char* until = q + 1;
  char* o = scratchRoom(lane, transcodedStringRoom(static_cast<size_t>(until - p)));
  if (o == nullptr) return nullptr;
  const char* close = nullptr;
  const size_t size = transcodeStringUntilQuote(p + 1, until, o, &close);
  if (close != q) return nullptr;
  // The room not used is given back.
  lane.scratch = o + size;
  text = {o, size};
  return until;
}

// A number at p that is not written as it stands: its record text into
// the scratch. The byte after it, or nullptr (one out of range for a
// double included, which the general path reports).
[[gnu::noinline]] const char* rewrittenNumber(const char* p, const NumberToken& token, Lane& lane,
                                              Text& text) {
  const auto size = static_cast<size_t>(token.end - p);
  char* o = scratchRoom(lane, std::max(size, kNumberTextCapacity) + 16);
  if (o == nullptr) return nullptr;
  if (token.dropped != 0) {
    // All but its last digit, that one perhaps one higher.
    copyBlocks(o, p, size - 1);
    o[size - 2] = static_cast<char>(o[size - 2] + token.raised);
    text = {o, size - 1};
  } else {
    const NumberRead number = readNumber(p, token, lane.readable);
    if (!number.inRange()) return nullptr;
    text = {o, formatNumber(number.value, o)};
  }
  lane.scratch = o + text.size;
  return token.end;
}

// The object at p, nested in another, its record text written into the
// scratch: the byte after it, or nullptr.
[[gnu::noinline]] const char* parseNestedObject(const char* p, Lane& lane, unsigned depth,
                                                Text& text) {
  Members found;
  const char* after = parseObject(p, lane, depth, found);
  if (after == nullptr) return nullptr;
  uint8_t sorted[kMaxFlatMembers];
  const uint8_t* order = nullptr;
  if (!found.ordered) {
    if (!orderMembers(found, sorted)) return nullptr;
    order = sorted;
  }
  const size_t size = membersSize(found);
  char* o = scratchRoom(lane, size);
  if (o == nullptr) return nullptr;
  writeMembers(o, found, order);
  text = {o, size};
  return after;
}

// The value at p, whose record text goes to `text`: the byte after it, or
// nullptr when the lane does not take it.
[[gnu::always_inline]] inline const char* parseValue(const char* p, Lane& lane, unsigned depth,
                                                     Text& text) {
  const char* const end = lane.end;
  if (static_cast<uint8_t>(*p - '0') < 10 || *p == '-') {
    // Integers of at most 15 digits, the most common numbers, are found
    // by their digits alone, when no fraction or exponent follows.
    const char* after = shortIntegerEnd(p, end);
    if (after != nullptr && static_cast<uint8_t>(*after - '0') >= 10 && *after != '.' &&
        (*after | 0x20) != 'e') {
      text = {p, static_cast<size_t>(after - p)};
      return after;
    }
    lane.flat = false;
    const NumberToken token = scanNumberToken(p, end, lane.readable);
    if (!token.wellFormed || token.end == end) return nullptr;  // more digits may follow
    const auto size = static_cast<size_t>(token.end - p);
    if (token.asWritten) {
      text = {p, size};
      return token.end;
    }
    return rewrittenNumber(p, token, lane, text);
  }
  switch (*p) {
    case '"': {
      const char* after = standingStringEnd(p, end, lane.readable);
      if (after != nullptr) [[likely]] {
        text = {p, static_cast<size_t>(after - p)};
        return after;
      }
      return rewrittenString(p, lane, text);
    }
    case 't': {
      const char* after = literalEnd(p, end, "true", 4);
      text = {p, 4};
      return after;
    }
    case 'f': {
      const char* after = literalEnd(p, end, "false", 5);
      text = {p, 5};
      return after;
    }
    case 'n': {
      const char* after = literalEnd(p, end, "null", 4);
      text = {p, 4};
      return after;
    }
    case '{':
      if (depth == kMaxFlatDepth) return nullptr;
      lane.flat = false;
      return parseNestedObject(p, lane, depth + 1, text);
    case '[':
      if (depth == kMaxFlatDepth) return nullptr;
      lane.flat = false;
      return parseArray(p, lane, depth + 1, text);
    default:
      return valueAfterSpace(p, lane, depth, text);
  }
}

// The value after white space at p, or nullptr when no white space is
// there.
[[gnu::noinline]] const char* valueAfterSpace(const char* p, Lane& lane, unsigned depth,
                                              Text& text) {
  const char* q = passSpace(p, lane);
  if (q == p || q == lane.end) return nullptr;
  return parseValue(q, lane, depth, text);
}

// Parses the members of the object whose opening brace is at begin.
// Returns the byte after the closing brace, or nullptr.
const char* parseObject(const char* begin, Lane& lane, unsigned depth, Members& found) {
  // Every test of a byte at p is made with p <= end: the byte at end can be
  // loaded (it is padding), and none from end on is taken.
  const char* const end = lane.end;
  const char* p = begin + 1;
  if (*p != '"' && *p != '}') p = passSpace(p, lane);
  if (*p == '}') {
    found.count = 0;
    found.ordered = true;
    return p < end ? p + 1 : nullptr;
  }
  // Kept in locals until the end: stores through `found` on every member
  // would cost.
  size_t count = 0;
  bool ordered = true;
  int previous = -1;  // the first byte of the key before
  for (;;) {
    if (p == end || *p != '"' || count == kMaxFlatMembers) [[unlikely]] {
      p = passSpace(p, lane);
      if (p == end || *p != '"' || count == kMaxFlatMembers) return nullptr;
    }
    Member& m = found.at[count];
    ++count;
    m.key = p;
    if (const KeyCache::Hit* hit = end - p > 16 ? lane.keys.keys.match(p + 1) : nullptr;
        hit != nullptr) {
      // A key met before, with its colon right after it.
      m.keySize = static_cast<uint32_t>(hit->size + 2);
      found.keys[count - 1] = {hit->prefix, count - 1};
      p += hit->size + 3;
    } else {
      p = lane.strings.end(p + 1, end);
      if (p == nullptr) return nullptr;
      m.keySize = static_cast<uint32_t>(p - m.key);
      // The padding after the text makes eight bytes loadable from any key.
      const uint64_t prefix = loadPrefix(m.key + 1, m.keySize - 2);
      found.keys[count - 1] = {prefix, count - 1};
      if (p == end || *p != ':') {
        p = passSpace(p, lane);
        if (p == end || *p != ':') return nullptr;
      }
      if (p == m.key + m.keySize && m.keySize - 2 <= KeyCache::kMaxKeySize && end - m.key > 16) {
        lane.keys.keys.remember(m.key + 1, m.keySize - 2, prefix);
      }
      ++p;
    }
    // An empty key, before all others, counts as byte 0.
    const int first = m.keySize > 2 ? static_cast<uint8_t>(m.key[1]) : 0;
    ordered &= previous < first;
    previous = first;
    if (p == end) return nullptr;
    p = parseValue(p, lane, depth, m.value);
    if (p == nullptr) return nullptr;
    if (p == end) return nullptr;
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p != '}') {
      p = passSpace(p, lane);
      if (p == end) return nullptr;
      if (*p == ',') {
        ++p;
        continue;
      }
      if (*p != '}') return nullptr;
    }
    found.count = count;
    found.ordered = ordered;
    return p + 1;
  }
}

// Parses the array whose opening bracket is at begin, its record text
// into the scratch: the byte after its closing bracket, or nullptr.
[[gnu::noinline]] const char* parseArray(const char* begin, Lane& lane, unsigned depth, Text& text) {
  const char* const end = lane.end;
  const char* p = begin + 1;
  Text elements[kMaxLaneElements];
  size_t count = 0;
  size_t size = 2;
  if (isJsonSpace(static_cast<uint8_t>(*p))) p = passSpace(p, lane);
  if (p == end) return nullptr;
  if (*p != ']') {
    for (;;) {
      if (count == kMaxLaneElements) return nullptr;
      Text& element = elements[count++];
      p = parseValue(p, lane, depth, element);
      if (p == nullptr) return nullptr;
      size += element.size + 1;
      if (p == end) return nullptr;
      if (*p != ',') {
        if (*p != ']') p = passSpace(p, lane);
        if (p == end) return nullptr;
        if (*p == ']') break;
        if (*p != ',') return nullptr;
      }
      ++p;
      if (p == end) return nullptr;
    }
    --size;
  }
  char* o = scratchRoom(lane, size);
  if (o == nullptr) return nullptr;
  text = {o, size};
  *o++ = '[';
  for (size_t i = 0; i < count; ++i) {
    o = copyBlocks(o, elements[i].at, elements[i].size);
    *o++ = ',';
  }
  if (count > 0) --o;
  *o = ']';
  return p + 1;
}

// Writes the record text of the members of `found`, in the order of the
// places in `order` (nullptr: as found); returns its end. Up to
// kMemberCopiedPast bytes after it are written over.
char* writeMembers(char* o, const Members& found, const uint8_t* order) {
  *o++ = '{';
  for (size_t i = 0; i < found.count; ++i) {
    const Member& m = found.at[order != nullptr ? order[i] : i];
    if (m.value.at == m.key + m.keySize + 1) {
      // The key, its colon and the value stand together in the input.
      o = copyMemberBlocks(o, m.key, m.keySize + 1 + m.value.size);
    } else {
      o = copyMemberBlocks(o, m.key, m.keySize);
      *o++ = ':';
      o = copyMemberBlocks(o, m.value.at, m.value.size);
    }
    *o++ = ',';
  }
  if (found.count > 0) --o;
  *o++ = '}';
  return o;
}

// Writes the object at `begin` when its members start with the heads of
// `shape`, in its order, with no white space; returns the byte after its
// closing brace, or nullptr with nothing written.
[[gnu::always_inline]] inline const char* writeShaped(const char* begin, const char* end,
                                                      const VerbatimStrings& strings,
                                                      const KeyShape& shape,
                                                      TextBuffer& out) {
  // p < end at every head and value: 16 bytes from p can be loaded.
  const char* p = begin;
  const char* starts[kMaxFlatMembers];  // the opening quotation mark of each key
  const char* ends[kMaxFlatMembers];    // the byte after each value
  const size_t count = shape.count;
  for (size_t i = 0; i < count; ++i) {
    const KeyShape::Head& head = shape.heads[i];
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
// every head fits in KeyShape::kMaxHeadSize bytes.
void rememberShape(const Members& found, const uint8_t* order, KeyShape& shape) {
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
// does).
[[gnu::noinline]] bool orderMembers(const Members& found, uint8_t* sorted) {
  static_assert(kMaxFlatMembers <= kRankedKeys);
  return rankKeys(found.keys, found.count, sorted, {&flatKey, &found}) == found.count;
}

// Every object the quick lane takes whose heads it does not know.
[[gnu::noinline]] const char* writeParsed(const char* begin, Lane& lane, KeyShape& shape,
                                          TextBuffer& out) {
  Members found;
  const char* after = parseObject(begin, lane, 1, found);
  if (after == nullptr) return nullptr;
  const uint8_t* order = nullptr;  // places in key order, else found.at is in key order
  uint8_t sorted[kMaxFlatMembers];
  if (!found.ordered) {
    if (!orderMembers(found, sorted)) return nullptr;
    order = sorted;
  }
  const bool compactFlat = lane.flat && !lane.spaced;
  if (compactFlat) rememberShape(found, order, shape);
  // Pieces are copied in blocks of 16.
  if (found.ordered && compactFlat) {
    // The text is the object's own bytes.
    const auto size = static_cast<size_t>(after - begin);
    out.commit(copyBlocks(out.reserve(size + 16), begin, size));
    return after;
  }
  out.commit(writeMembers(out.reserve(membersSize(found) + kMemberCopiedPast), found, order));
  return after;
}

// Every object whose heads are not known, parsed; kept out of the way of
// objects that are.
[[gnu::noinline]] const char* writeByParse(const char* begin, const char* end, KeyMemory& keys,
                                           KeyShape& shape, TextBuffer& out) {
  // Nested containers are written into the scratch before their parent,
  // with room for the copies in blocks of 16 to run over.
  char scratch[kScratchSize];
  Lane lane{end, end + kFlatObjectPadding, keys, VerbatimStrings(), scratch,
            scratch + kScratchSize - kMemberCopiedPast};
  return writeParsed(begin, lane, shape, out);
}

}  // namespace

const char* writeFlatObject(const char* begin, const char* end, KeyMemory& keys, TextBuffer& out) {
  if (begin == end || *begin != '{') return nullptr;
  KeyShape& shape = keys.shapeFor(begin);
  if (shape.count != 0) {
    const char* after = writeShaped(begin, end, VerbatimStrings(), shape, out);
    if (after != nullptr) return after;
  }
  return writeByParse(begin, end, keys, shape, out);
}

}  // namespace strandel::json
