// ValueReader: the streaming JSON reader of a conversion. It finds where
// each value ends with its SyntaxScanner, then builds it, walks a top-level
// array element by element, and keeps the bytes it read ahead but did not
// consume for whatever reads next.
//
// One reader serves every pass over a file: the bytes a pass read ahead stay
// at the front of its buffer, followed by the rest of the source, which is
// exactly the stream the next pass must see. So the source chain never grows
// and no byte is copied from one pass to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/byte_source.h"
#include "base/error.h"
#include "base/growable_buffer.h"
#include "base/utf8.h"
#include "json/flat_object.h"
#include "json/syntax_scanner.h"
#include "json/value.h"
#include "json/value_text.h"

namespace strandel::json {

class ValueReader {
 public:
  explicit ValueReader(ByteSource& source);

  // Starts a pass: no array is open. Bytes read ahead are kept.
  void beginPass() {
    if (!unreported_.ok()) unreported_ = Error();
    state_ = ArrayState::AtTop;
    saved_.clear();
    lastCharSize_ = 0;
  }

  // Reads one complete value into `doc` and builds it; strings in it may
  // point into this reader's buffer, valid until the reader's next call.
  // In an array, first consumes the comma in front of the element.
  Error nextValue(JsonDocument& doc);
  // The quick lane of nextValue: when the next value is a small flat object
  // that is buffered whole (see writeFlatObject), appends its compact text
  // to `out`, consumes it as nextValue would, and returns true. Otherwise,
  // and for most values after a run the lane could not take (see
  // skipFlatLane), consumes nothing and returns false; `out` may then hold
  // bytes to discard.
  // At the top level the object must start at once (white space in front is
  // left to nextValue); in an array, white space may stand anywhere.
  bool nextFlatObject(TextBuffer& out) {
    if (skipFlatLane()) return false;
    if (state_ != ArrayState::AtTop) return nextFlatElement(out);
    return tookFlatObject(
        writeFlatObject(buffer_.data() + position_, buffer_.data() + length_, flatKeys_, out));
  }
  // Consumes the opening bracket of a top-level array, or its closing one.
  Error nextDelimiter();
  // Whether another element follows; consumes only white space.
  bool moreElements();
  // The bytes read ahead and not yet consumed.
  std::string_view unconsumed() const { return {buffer_.data() + position_, length_ - position_}; }

  // The quick form of the white-space skip in front of a top-level value:
  // consumes the ASCII white space that is buffered and, when an ASCII byte
  // follows in the buffer, returns true with it in *first, not consumed.
  // Otherwise returns false, and the skip goes on character by character.
  bool skipBufferedAsciiSpace(char32_t* first) {
    const char* p = buffer_.data();
    while (position_ < length_) {
      const auto byte = static_cast<unsigned char>(p[position_]);
      if (byte == ' ' || (byte >= '\t' && byte <= '\r')) {
        ++position_;
        continue;
      }
      if (byte >= 0x80) return false;
      lastCharSize_ = 0;
      *first = byte;
      return true;
    }
    return false;
  }

  // One UTF-8 character of the stream, and putting it back, for the
  // white-space skip in front of a top-level value. Ill-formed or cut-short
  // bytes give U+FFFD of size 1; at the end, the source's failure or end.
  DecodedChar readChar();
  Error pushBack();

  size_t capacity() const { return buffer_.capacity(); }

  // Bytes past the end of what was read that may be loaded (never used):
  // whole blocks can be looked at near the end of a value.
  static constexpr size_t kReadablePastEnd = 64;
  static_assert(kReadablePastEnd >= kFlatObjectPadding);

 private:
  enum class ArrayState : unsigned char { AtTop, AfterOpen, AfterComma, AfterElement };

  static bool isStreamSpace(unsigned char b) {
    return b == ' ' || b == '\t' || b == '\n' || b == '\r';
  }
  bool nextFlatElement(TextBuffer& out);
  // Books a try of the quick lane: the object taken ends before `after`,
  // or none was taken (nullptr).
  bool tookFlatObject(const char* after) {
    if (after == nullptr) {
      ++flatMisses_;
      return false;
    }
    flatMisses_ = 0;
    position_ = static_cast<size_t>(after - buffer_.data());
    lastCharSize_ = 0;
    return true;
  }
  // After several values in a row that the quick lane could not take, it
  // is tried for one value in 32 only: a stream mostly holds values of one
  // kind, and a failed try costs.
  bool skipFlatLane() { return flatMisses_ >= 4 && (++flatMisses_ & 31) != 0; }
  Error refill();
  Error peek(unsigned char* byte);
  Error findValueEnd(size_t* end);

  ByteSource& source_;
  GrowableBuffer buffer_;
  size_t length_ = 0;
  size_t position_ = 0;  // first byte not yet consumed
  Error pending_;        // a failure that came with bytes, handed out after them
  Error unreported_;     // the failure that ended moreElements
  int lastCharSize_ = 0;
  SyntaxScanner scanner_;
  FlatKeyCache flatKeys_;
  uint32_t flatMisses_ = 0;  // values in a row the quick lane did not take
  ArrayState state_ = ArrayState::AtTop;
  std::vector<ArrayState> saved_;
};

}  // namespace strandel::json
