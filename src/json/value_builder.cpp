// Building a value: the walk over accepted text that adds each item to the
// document, and the items themselves (strings, containers, key order).
#include "json/value_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/utf8.h"
#include "json/byte_classes.h"
#include "json/error_texts.h"
#include "json/parse_number.h"
#include "json/string_unescape.h"

namespace strandel::json {

namespace {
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
        const NumberRead number = readNumber(p, end, readable);
        if (number.inRange()) {
          builder.number(number.value);
        } else {
          if (firstRangeError.ok()) {
            firstRangeError = numberOutOfRange(std::string_view(p, static_cast<size_t>(number.end - p)));
          }
          builder.null();
        }
        p = number.end;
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

}  // namespace strandel::json
