#include "json/value_builder.h"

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

const char* skipLiteral(const char* p, const char* end, ptrdiff_t length) {
  return end - p < length ? end : p + length;
}

void addString(ValueBuilder& builder, std::string_view body) {
  if (isPlainString(body)) {
    builder.stringRef(body);
    return;
  }
  char* space = builder.stringSpace(3 * body.size());
  builder.commitString(space, unescapeString(body, space));
}
}  // namespace

// The text is accepted JSON, so each byte that is not inside a string or a
// number tells what comes next by itself: the builder keeps the open
// containers, and an object's members arrive as key string, then value.
Error buildValue(std::string_view text, JsonDocument& doc) {
  ValueBuilder builder(doc);
  Error firstRangeError;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    char byte = *p;
    // The most frequent bytes first: strings and keys, then separators.
    if (byte == '"') {
      const char* close = findClosingQuote(p + 1, end);
      addString(builder, std::string_view(p + 1, static_cast<size_t>(close - p - 1)));
      p = close == end ? end : close + 1;
      continue;
    }
    if (byte == ':' || byte == ',' || isJsonSpace(static_cast<uint8_t>(byte))) {
      ++p;
      continue;
    }
    if (isDigit(static_cast<uint8_t>(byte)) || byte == '-') {
      const char* start = p;
      while (p < end && isNumberByte(static_cast<uint8_t>(*p))) ++p;
      double value;
      Error error = parseNumber(std::string_view(start, static_cast<size_t>(p - start)), &value);
      if (error.ok()) {
        builder.number(value);
      } else {
        if (firstRangeError.ok()) firstRangeError = std::move(error);
        builder.null();
      }
      continue;
    }
    switch (byte) {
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

}  // namespace strandel::json
