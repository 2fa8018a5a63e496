// The quick lane for records, taken in one walk over their bytes.
#include "json/records/flat_object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "json/grammar/byte_classes.h"
#include "json/grammar/literals.h"
#include "json/number/number_text.h"
#include "json/number/number_token.h"
#include "json/number/parse_number.h"
#include "json/records/members.h"
#include "json/records/shapes.h"
#include "json/records/verbatim_text.h"
#include "json/string/string_end.h"
#include "json/string/string_transcode.h"

namespace strandel::json {

static_assert(simd::Native::kBytes <= kFlatObjectPadding);

namespace lane {
namespace {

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

// A string at p that the writer does not write as it stands: its record
// text, escaped, into the scratch. The byte after it, or nullptr.
[[gnu::noinline]] const char* rewrittenString(const char* p, Lane& lane, Text& text) {
  lane.flat = false;
  // Its closing quotation mark first, so that the room for its text is
  // that of its own bytes.
  const BodyEnd body = findBodyEnd(p + 1, lane.end);
  if (body.kind != BodyEnd::Closed) return nullptr;
  const char* const q = body.at;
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

constexpr LiteralOrder kLettersFirst = LiteralOrder::LettersFirst;

// A literal read at p, written as it stands.
[[gnu::always_inline]] inline const char* literalValue(LiteralRead literal, const char* p,
                                                       Text& text) {
  text = {p, literal.size};
  return literal.kind <= LiteralRead::Null ? p + literal.size : nullptr;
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
    // The padding after the text can be loaded.
    case 't':
      return literalValue(readLiteralAs<kLettersFirst>(p, end, "true", 4, LiteralRead::True), p,
                          text);
    case 'f':
      return literalValue(readLiteralAs<kLettersFirst>(p, end, "false", 5, LiteralRead::False), p,
                          text);
    case 'n':
      return literalValue(readLiteralAs<kLettersFirst>(p, end, "null", 4, LiteralRead::Null), p,
                          text);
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
      m.keySize = hit->size + 2;
      found.keys[count - 1] = {hit->prefix, count - 1};
      p += hit->size + 3;
    } else {
      p = lane.strings.end(p + 1, end);
      if (p == nullptr) return nullptr;
      m.keySize = static_cast<size_t>(p - m.key);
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
}  // namespace lane

const char* writeFlatObject(const char* begin, const char* end, KeyMemory& keys, TextBuffer& out) {
  if (begin == end || *begin != '{') return nullptr;
  using namespace lane;
  KeyShape& shape = keys.shapeFor(begin);
  if (shape.count != 0) {
    const char* after = writeShaped(begin, end, VerbatimStrings(), shape, out);
    if (after != nullptr) return after;
  }
  return writeByParse(begin, end, keys, shape, out);
}

}  // namespace strandel::json
