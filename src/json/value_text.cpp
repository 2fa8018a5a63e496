// Writing a built value as compact JSON text.
#include "json/value_text.h"

#include <bit>
#include <cstring>

#include "json/number_text.h"
#include "json/string_escape.h"

namespace strandel::json {

namespace {
// Room for any item but a string, with its separator.
constexpr size_t kItemRoom = kNumberTextCapacity + 2;

void put(char*& out, const char* text, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = text[i];
  out += size;
}

// Copies the text of a verbatim string; in blocks of 16 bytes when the
// memory after it may be loaded that far (`out` has 16 bytes of room more).
char* copyVerbatim(char* out, std::string_view quoted, const char* readable) {
  const size_t size = quoted.size();
  if (static_cast<size_t>(readable - quoted.data()) >= size + 16) {
    for (size_t i = 0; i < size; i += 16) std::memcpy(out + i, quoted.data() + i, 16);
  } else {
    std::memcpy(out, quoted.data(), size);
  }
  return out + size;
}
}  // namespace

// Members are stored in key order, so the text follows the words from front
// to back. Every item is followed by a comma; a closing bracket replaces the
// comma after the last child of its container, and the comma after the
// whole value is dropped.
void ValueTextWriter::write(TextBuffer& out, JsonValue value) {
  const JsonDocument& doc = *value.document();
  const uint64_t* words = doc.words();
  size_t i = value.index();
  open_.clear();
  char* o = out.reserve(kItemRoom);
  char* limit = out.limit();
  auto ensure = [&](size_t room) {
    if (static_cast<size_t>(limit - o) < room) {
      out.commit(o);
      o = out.reserve(room);
      limit = out.limit();
    }
  };
  auto putString = [&](size_t at) __attribute__((always_inline)) -> size_t {
    if (tape::tagOf(words[at]) == tape::kVerbatimString) {
      const std::string_view quoted = doc.verbatimText(at);
      ensure(quoted.size() + 16);
      o = copyVerbatim(o, quoted, doc.readableEnd(at));
      return 1;
    }
    if (tape::tagOf(words[at]) == tape::kEscapedString) {
      const std::string_view escaped = doc.escapedText(at);
      ensure(escaped.size() + 16);
      o = copyVerbatim(o, escaped, doc.readableEnd(at));
      return 1;
    }
    std::string_view bytes = doc.stringAt(at);
    ensure(quotedStringRoom(bytes.size()) + 1);
    o = writeQuotedString(o, bytes, doc.readableEnd(at));
    return tape::itemWords(words + at);
  };
  for (;;) {
    if (!open_.empty() && open_.back().object) {
      i += putString(i);
      *o++ = ':';
    }
    const uint64_t w = words[i];
    if (tape::isNumber(w)) {
      ensure(kItemRoom);
      o += formatNumber(std::bit_cast<double>(w), o);
      ++i;
    } else {
      switch (tape::tagOf(w)) {
        case tape::kTextString:
        case tape::kLongTextString:
        case tape::kArenaString:
        case tape::kVerbatimString:
        case tape::kEscapedString:
          i += putString(i);
          break;
        case tape::kArray:
        case tape::kObject: {
          ensure(kItemRoom);
          const bool object = tape::tagOf(w) == tape::kObject;
          const size_t children = tape::payloadOf(w);
          ++i;
          if (children == 0) {
            put(o, object ? "{}" : "[]", 2);
            break;
          }
          *o++ = object ? '{' : '[';
          open_.push_back({i + children, object});
          continue;
        }
        case tape::kVerbatimNumber: {
          const std::string_view literal = doc.verbatimNumberText(i);
          ensure(literal.size() + 16);
          o = copyVerbatim(o, literal, doc.textReadable());
          ++i;
          break;
        }
        case tape::kTrue:
          ensure(kItemRoom);
          put(o, "true", 4);
          ++i;
          break;
        case tape::kFalse:
          ensure(kItemRoom);
          put(o, "false", 5);
          ++i;
          break;
        default:
          ensure(kItemRoom);
          put(o, "null", 4);
          ++i;
          break;
      }
    }
    *o++ = ',';
    while (!open_.empty() && open_.back().end == i) {
      ensure(1);
      o[-1] = open_.back().object ? '}' : ']';
      *o++ = ',';
      open_.pop_back();
    }
    if (open_.empty()) break;
  }
  out.commit(o - 1);
}

}  // namespace strandel::json
