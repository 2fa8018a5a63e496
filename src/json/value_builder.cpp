// Building a value: the walk over accepted text that adds each item to the
// document, and the items themselves (strings, containers, key order).
#include "json/string_unescape.h"
#include "json/value_builder.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/utf8.h"
#include "json/byte_classes.h"

namespace strandel::json {

namespace {
bool isNumberByte(uint8_t byte) {
  return isDigit(byte) || byte == '.' || byte == 'e' || byte == 'E' || byte == '+' ||
         byte == '-';
}

// The end of the string body that starts at `p`: its closing quotation mark.
const char* findClosingQuote(const char* p, const char* end) {
  for (;;) {
    p = skipStringBody(p, end);
    if (p >= end) return end;
    if (*p == '"') return p;
    p += *p == '\\' ? 2 : 1;  // an escape's second byte is never the closing mark
  }
}

// Texts left after a literal up to this size are reserved whole for it.
constexpr ptrdiff_t kOnePassLimit = 64 * 1024;

const char* skipLiteral(const char* p, const char* end, ptrdiff_t length) {
  return end - p < length ? end : p + length;
}

// A string body that is not plain ASCII: `q` is its first quotation mark,
// backslash or byte from 0x80 up. Well-formed UTF-8 without escapes is
// still taken over unchanged; anything else is rewritten into the document.
// Returns the position after the closing quotation mark.
const char* addString(ValueBuilder& builder, const char* text, const char* body, const char* q,
                      const char* end, const char* readable) {
  while (q < end && static_cast<uint8_t>(*q) >= 0x80) {
    size_t length = wellFormedUtf8Length(reinterpret_cast<const uint8_t*>(q),
                                         reinterpret_cast<const uint8_t*>(end));
    if (length == 0) break;
    q += length;
    // Characters from 0x80 up often come several in a row.
    if (q < end && static_cast<uint8_t>(*q) < 0x80) q = skipPlainAscii(q, end, readable);
  }
  if (q >= end || *q == '"') {
    builder.textString(static_cast<size_t>(body - text), static_cast<size_t>(q - body));
    return q == end ? end : q + 1;
  }
  // The plain front is copied as it is; the rest needs unescaping or repair.
  size_t plain = static_cast<size_t>(q - body);
  if (end - q <= kOnePassLimit) {
    // Room for the rest of the text, so the literal is unescaped in the
    // same walk that finds its end.
    char* space = builder.stringSpace(plain + 3 * static_cast<size_t>(end - q));
    std::memcpy(space, body, plain);
    const char* close;
    size_t rest = unescapeStringUntilQuote(q, end, space + plain, &close);
    builder.commitString(space, plain + rest);
    return close == end ? end : close + 1;
  }
  const char* close = findClosingQuote(q, end);
  char* space = builder.stringSpace(3 * static_cast<size_t>(close - body));
  std::memcpy(space, body, plain);
  size_t rest = unescapeString(std::string_view(q, static_cast<size_t>(close - q)), space + plain);
  builder.commitString(space, plain + rest);
  return close == end ? end : close + 1;
}

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kMaxExactInteger = uint64_t{1} << 53;

constexpr uint64_t kIntegerPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                            100000, 1000000, 10000000, 100000000};

// Reads the digits at `s` (up to `end`) into `*mantissa`, eight at a time
// while eight bytes can be loaded; returns the end of the digits. More than
// 19 digits wrap around, which the caller tells by their count.
[[gnu::always_inline]] inline const char* readDigits(const char* s, const char* end,
                                                     const char* readable, uint64_t* mantissa) {
  uint64_t m = *mantissa;
  while (readable - s >= 8) {
    const uint64_t word = loadWord(s);
    unsigned count = leadingDigits(word);
    // A number can be followed directly by a digit of the next value ("01").
    if (static_cast<ptrdiff_t>(count) > end - s) count = static_cast<unsigned>(end - s);
    if (count == 0) break;
    m = m * kIntegerPowersOfTen[count] + digitsValue(word, count);
    s += count;
    if (count < 8) {
      *mantissa = m;
      return s;
    }
  }
  while (s < end && isDigit(static_cast<uint8_t>(*s)))
    m = m * 10 + static_cast<uint64_t>(*s++ - '0');
  *mantissa = m;
  return s;
}

// Whether long double is the x87 format, with a 64-bit significand: then
// every mantissa of up to 19 digits and 10^k up to k = 27 are exact in it.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool kWideLongDouble = std::numeric_limits<long double>::digits == 64;
#else
constexpr bool kWideLongDouble = false;
#endif
constexpr int kMaxWideExponent = 27;

// m * 10^e (or m / 10^-e) for a mantissa of up to 19 digits, rounded to
// 64 bits and then to 53. Rounding twice goes wrong only when the first
// result lies exactly halfway between two doubles: a value on one side of
// such a midpoint cannot round past it, as the midpoint itself has 54 bits.
// So that case alone is left to the general conversion. The results here
// are normal numbers, whose midpoints end in the eleven bits 10000000000 of
// the 64-bit significand.
bool wideQuotient(uint64_t mantissa, int exponent, double* out) {
  static constexpr long double kPowers[kMaxWideExponent + 1] = {
      1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
      1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
      1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
  const long double power = kPowers[exponent < 0 ? -exponent : exponent];
  long double wide = static_cast<long double>(mantissa);
  wide = exponent < 0 ? wide / power : wide * power;
  uint64_t significand;
  std::memcpy(&significand, &wide, sizeof significand);  // the low eight bytes of the x87 format
  if ((significand & 0x7FF) == 0x400) return false;
  *out = static_cast<double>(wide);
  return true;
}

// The number at `p` when it can be converted exactly the quick way, else
// nullptr; then the general conversion is needed. At most 19 digits form
// an integer m (20-digit integers are read whole); with a decimal exponent e:
//  - m <= 2^53 and |e| <= 22: m and 10^|e| are exact doubles, and one
//    multiplication or division rounds once, to the nearest double;
//  - otherwise, with |e| <= 27, the same in long double when it is wide
//    enough (see wideQuotient).
// Returns the end of the number.
const char* quickNumber(const char* p, const char* end, const char* readable, double* out) {
#if FLT_EVAL_METHOD != 0
  return nullptr;  // intermediate results with excess precision would round twice
#endif
  const bool negative = *p == '-';
  const char* s = p + (negative ? 1 : 0);
  const char* digitsStart = s;
  uint64_t mantissa = 0;
  s = readDigits(s, end, readable, &mantissa);
  ptrdiff_t digits = s - digitsStart;
  int exponent = 0;
  if (s < end && *s == '.') {
    const char* fraction = ++s;
    s = readDigits(s, end, readable, &mantissa);
    digits += s - fraction;
    exponent = -static_cast<int>(s - fraction);
  }
  if (s < end && (*s == 'e' || *s == 'E')) {
    ++s;
    bool negativeExponent = s < end && *s == '-';
    if (s < end && (*s == '-' || *s == '+')) ++s;
    const char* exponentStart = s;
    int written = 0;
    for (; s < end && isDigit(static_cast<uint8_t>(*s)); ++s) {
      if (s - exponentStart < 4) written = written * 10 + (*s - '0');
    }
    if (s - exponentStart > 4) return nullptr;
    exponent += negativeExponent ? -written : written;
  }
  double value;
  if (digits > 19) {
    // A 20-digit integer below 2^64 (most large integers are) is exact in
    // 64 bits, and its conversion to double rounds once.
    if (digits != 20 || s != digitsStart + 20) return nullptr;
    uint64_t whole = 0;
    for (const char* d = digitsStart; d < s; ++d) {
      if (__builtin_mul_overflow(whole, uint64_t{10}, &whole) ||
          __builtin_add_overflow(whole, static_cast<uint64_t>(*d - '0'), &whole)) {
        return nullptr;
      }
    }
    value = static_cast<double>(whole);
    *out = negative ? -value : value;
    return s;
  }
  if (mantissa == 0) {
    value = 0;
  } else if (mantissa <= kMaxExactInteger && exponent < 0 && exponent >= -22) {
    value = static_cast<double>(mantissa) / kExactPowersOfTen[-exponent];
  } else if (mantissa <= kMaxExactInteger && exponent >= 0 && exponent <= 22) {
    value = static_cast<double>(mantissa) * kExactPowersOfTen[exponent];
  } else if (!kWideLongDouble || exponent < -kMaxWideExponent || exponent > kMaxWideExponent ||
             !wideQuotient(mantissa, exponent, &value)) {
    return nullptr;
  }
  *out = negative ? -value : value;
  return s;
}
}  // namespace

// The text is accepted JSON, so each byte that is not inside a string or a
// number tells what comes next by itself: the builder keeps the open
// containers, and an object's members arrive as key string, then value.
Error buildValue(std::string_view text, JsonDocument& doc, size_t readablePastEnd) {
  ValueBuilder builder(doc, text, readablePastEnd);
  Error firstRangeError;
  const char* const start = text.data();
  const char* p = start;
  const char* const end = p + text.size();
  const char* const readable = end + readablePastEnd;
  while (p < end) {
    switch (*p) {
      case '"': {
        const char* body = p + 1;
        const char* q = skipVerbatimAscii(body, end, readable);
        if (q < end && *q == '"') {
          // Most strings are written back as they stand.
          builder.verbatimTextString(static_cast<size_t>(body - start),
                                     static_cast<size_t>(q - body));
          p = q + 1;
          continue;
        }
        if (q < end && (*q == '<' || *q == '>' || *q == '&')) q = skipPlainAscii(q, end, readable);
        if (q < end && *q == '"') {
          builder.textString(static_cast<size_t>(body - start), static_cast<size_t>(q - body));
          p = q + 1;
        } else {
          p = addString(builder, start, body, q, end, readable);
        }
        continue;
      }
      case ':':
      case ',':
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        ++p;
        continue;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': {
        double value;
        if (const char* after = quickNumber(p, end, readable, &value)) {
          builder.number(value);
          p = after;
          continue;
        }
        const char* numberStart = p;
        while (p < end && isNumberByte(static_cast<uint8_t>(*p))) ++p;
        Error error = parseNumber(
            std::string_view(numberStart, static_cast<size_t>(p - numberStart)), &value);
        if (error.ok()) {
          builder.number(value);
        } else {
          if (firstRangeError.ok()) firstRangeError = std::move(error);
          builder.null();
        }
        continue;
      }
      case '{':
        builder.beginObject();
        break;
      case '}':
        builder.endObject();
        break;
      case '[':
        builder.beginArray();
        break;
      case ']':
        builder.endArray();
        break;
      case 't':
        builder.boolean(true);
        p = skipLiteral(p, end, 4);
        continue;
      case 'f':
        builder.boolean(false);
        p = skipLiteral(p, end, 5);
        continue;
      case 'n':
        builder.null();
        p = skipLiteral(p, end, 4);
        continue;
      default:  // no other byte occurs outside strings in accepted text
        break;
    }
    ++p;
  }
  return firstRangeError;
}

// The builder's items.

namespace {
// Scratch memory above this size is given back after use, so that one
// huge object does not keep a second copy of itself resident.
constexpr size_t kScratchKeepLimit = size_t{1} << 20;

}  // namespace

ValueBuilder::ValueBuilder(JsonDocument& doc) : doc_(doc) {
  doc_.clear();
  capacity_ = doc_.words_.capacity() / sizeof(uint64_t);
}

ValueBuilder::ValueBuilder(JsonDocument& doc, std::string_view text, size_t readablePastEnd)
    : ValueBuilder(doc) {
  doc_.text_ = text.data();
  doc_.textReadable_ = text.data() + text.size() + readablePastEnd;
}

void ValueBuilder::growWords() {
  doc_.words_.grow((capacity_ + 256) * sizeof(uint64_t), doc_.wordCount_ * sizeof(uint64_t));
  capacity_ = doc_.words_.capacity() / sizeof(uint64_t);
}

void ValueBuilder::longTextString(size_t offset, size_t size) {
  add(tape::word(tape::kLongTextString, offset));
  add(size);
}

char* ValueBuilder::stringSpace(size_t maxSize) {
  // Blocks of 16 bytes may be loaded from any string in the arena.
  size_t needed = doc_.stringsSize_ + sizeof(uint64_t) + maxSize + 16;
  if (needed > doc_.strings_.capacity()) doc_.strings_.grow(needed, doc_.stringsSize_);
  return doc_.strings_.data() + doc_.stringsSize_ + sizeof(uint64_t);
}

void ValueBuilder::commitString(char* start, size_t size) {
  char* prefix = start - sizeof(uint64_t);
  uint64_t size64 = size;
  std::memcpy(prefix, &size64, sizeof size64);
  size_t offset = static_cast<size_t>(prefix - doc_.strings_.data());
  doc_.stringsSize_ = offset + sizeof(uint64_t) + size;
  add(tape::word(tape::kArenaString, offset));
}

void ValueBuilder::endObject() {
  size_t head = doc_.open_.back();
  doc_.open_.pop_back();
  size_t children = sortMembers(head);
  doc_.mutableWords()[head] = tape::word(tape::kObject, children);
}

size_t ValueBuilder::sortMembers(size_t head) {
  uint64_t* words = doc_.mutableWords();
  const size_t end = doc_.wordCount_;
  const size_t children = end - head - 1;
  // Each member takes two words at least. The scratch is raw memory that
  // only ever grows: what a member does not use is never touched.
  const size_t maxMembers = children / 2;
  if (doc_.keys_.capacity() < maxMembers * sizeof(KeyRef)) {
    doc_.keys_.grow(maxMembers * sizeof(KeyRef), 0);
  }
  if (doc_.memberStarts_.capacity() < (maxMembers + 1) * sizeof(size_t)) {
    doc_.memberStarts_.grow((maxMembers + 1) * sizeof(size_t), 0);
  }
  auto* keys = reinterpret_cast<KeyRef*>(doc_.keys_.data());
  auto* starts = reinterpret_cast<size_t*>(doc_.memberStarts_.data());
  size_t n = 0;
  for (size_t i = head + 1; i < end; ++n) {
    const uint64_t w = words[i];
    const char* key;
    size_t size;
    const char* readable;
    if (tape::tagOf(w) == tape::kVerbatimString || tape::tagOf(w) == tape::kTextString) {
      // Most keys: bytes in the text, whose words say where.
      const uint64_t payload = tape::payloadOf(w);
      key = doc_.text_ + (payload >> tape::kTextLengthBits);
      size = payload & tape::kMaxShortLength;
      readable = doc_.textReadable_;
    } else {
      const std::string_view bytes = doc_.stringAt(i);
      key = bytes.data();
      size = bytes.size();
      readable = doc_.readableEnd(i);
    }
    keys[n] = {keyPrefix(key, size, readable), key, size, static_cast<uint32_t>(n)};
    starts[n] = i;
    const size_t value = i + tape::itemWords(words + i);
    i = value + tape::itemWords(words + value);
  }
  starts[n] = end;
  const KeyOrder::Order order = doc_.keyOrder_.order({keys, n});
  if (order.places.empty()) return children;

  doc_.reordered_.grow(children * sizeof(uint64_t), 0);
  auto* out = reinterpret_cast<uint64_t*>(doc_.reordered_.data());
  size_t kept = 0;
  for (const uint32_t place : order.places) {
    for (size_t w = starts[place]; w < starts[place + 1]; ++w) out[kept++] = words[w];
  }
  std::memcpy(words + head + 1, out, kept * sizeof(uint64_t));
  doc_.wordCount_ = head + 1 + kept;
  if (doc_.reordered_.capacity() > kScratchKeepLimit) {
    doc_.reordered_.release();
    doc_.keyOrder_.trim();
  }
  return kept;
}

}  // namespace strandel::json
