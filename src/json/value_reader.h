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
#include <memory>
#include <string_view>
#include <vector>

#include "base/byte_source.h"
#include "base/error.h"
#include "base/utf8.h"
#include "json/syntax_scanner.h"
#include "json/value.h"

namespace strandel::json {

class ValueReader {
 public:
  explicit ValueReader(ByteSource& source);

  // Starts a pass: no array is open. Bytes read ahead are kept.
  void beginPass();

  // Reads one complete value into `doc` and builds it; strings in it may
  // point into this reader's buffer, valid until the reader's next call.
  // In an array, first consumes the comma in front of the element.
  Error nextValue(JsonDocument& doc);
  // Consumes the opening bracket of a top-level array, or its closing one.
  Error nextDelimiter();
  // Whether another element follows; consumes only white space.
  bool moreElements();
  // The bytes read ahead and not yet consumed.
  std::string_view unconsumed() const { return {buffer_.get() + position_, length_ - position_}; }

  // One UTF-8 character of the stream, and putting it back, for the
  // white-space skip in front of a top-level value. Ill-formed or cut-short
  // bytes give U+FFFD of size 1; at the end, the source's failure or end.
  DecodedChar readChar();
  Error pushBack();

  size_t capacity() const { return capacity_; }

 private:
  enum class ArrayState : unsigned char { AtTop, AfterOpen, AfterComma, AfterElement };

  Error refill();
  Error peek(unsigned char* byte);
  Error findValueEnd(size_t* end);

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t length_ = 0;
  size_t position_ = 0;  // first byte not yet consumed
  Error pending_;        // a failure that came with bytes, handed out after them
  Error unreported_;     // the failure that ended moreElements
  int lastCharSize_ = 0;
  SyntaxScanner scanner_;
  ArrayState state_ = ArrayState::AtTop;
  std::vector<ArrayState> saved_;
};

}  // namespace strandel::json
