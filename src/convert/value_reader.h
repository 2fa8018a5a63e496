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
#include "base/result.h"
#include "base/utf8.h"
#include "convert/peek_first_non_space.h"
#include "json/grammar/byte_classes.h"
#include "json/build/document.h"
#include "json/build/value_parser.h"
#include "json/keys/key_memory.h"
#include "json/records/lane_tries.h"
#include "json/grammar/syntax_scanner.h"

namespace strandel {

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

  // Reads one complete value and builds it with `parser`, restarted first,
  // into the parser's document; strings in it may point into this reader's
  // buffer, valid until the reader's next call. In an array, first
  // consumes the comma in front of the element. Inline for the usual case,
  // a value buffered whole that the parser takes: it is asked once for
  // each value.
  Error nextValue(json::ValueParser& parser) {
    if (const std::string_view text = bufferedValueText(); !text.empty()) [[likely]] {
      parser.restart();
      const json::ParseStatus status =
          parser.parse(text, kReadablePastEnd, json::TextEnd::MoreMayFollow);
      if (status == json::ParseStatus::Built) [[likely]] {
        consumeValueText(text.data() + parser.end());
        return parser.takeRangeError();
      }
      return nextValueAfterParse(parser, text, status);
    }
    return nextValueExactly(parser);
  }
  // For a quick way to the next value: the buffered bytes where it begins,
  // up to the end of what is buffered, after which kReadablePastEnd bytes
  // may be loaded. At the top level that is the next byte (white space in
  // front is left to nextValue); in an array, the comma in front of an
  // element and white space are passed over. Empty when no value can begin
  // in the buffered bytes. Consumes nothing.
  std::string_view bufferedValueText() const {
    const char* p = buffer_.data() + position_;
    const char* const end = buffer_.data() + length_;
    if (state_ == ArrayState::AtTop) return {p, static_cast<size_t>(end - p)};
    if (state_ == ArrayState::AfterElement) {
      while (p < end && json::isJsonSpace(static_cast<unsigned char>(*p))) ++p;
      if (p == end || *p != ',') return {};
      ++p;
    }
    while (p < end && json::isJsonSpace(static_cast<unsigned char>(*p))) ++p;
    return {p, static_cast<size_t>(end - p)};
  }
  // For a quick way through top-level values one after the other: the next
  // byte and the end of what is buffered, after which kReadablePastEnd
  // bytes may be loaded. Only where a top-level value may begin.
  const char* nextByte() const { return buffer_.data() + position_; }
  const char* bufferedEnd() const { return buffer_.data() + length_; }
  // Consumes the bytes up to `after`, top-level values taken the quick way
  // from nextByte and the white space between them, as the passes over them
  // would have.
  void consumeTopLevel(const char* after) {
    position_ = static_cast<size_t>(after - buffer_.data());
    lastCharSize_ = 0;
  }
  // Consumes a value taken the quick way from bufferedValueText, up to
  // `after`, as nextValue would have.
  void consumeValueText(const char* after) {
    position_ = static_cast<size_t>(after - buffer_.data());
    lastCharSize_ = 0;
    if (state_ != ArrayState::AtTop) state_ = ArrayState::AfterElement;
  }
  // Consumes the opening bracket of a top-level array, or its closing one.
  Error nextDelimiter();
  // Whether another element follows; consumes only white space. Inline
  // for the usual case, the next byte buffered and no white space: it is
  // asked once for each element of a top-level array.
  bool moreElements() {
    if (position_ < length_) {
      const auto b = static_cast<unsigned char>(buffer_.data()[position_]);
      if (!json::isJsonSpace(b)) return b != ']' && b != '}';
    }
    return moreElementsAfterSpace();
  }
  // The bytes read ahead and not yet consumed.
  std::string_view unconsumed() const { return {buffer_.data() + position_, length_ - position_}; }

  // The quick form of the white-space skip in front of a top-level value:
  // consumes the ASCII white space that is buffered and, when an ASCII byte
  // follows in the buffer, returns it, not consumed. Otherwise returns
  // kNoAsciiByte, and the skip goes on character by character.
  static constexpr int kNoAsciiByte = -1;
  int skipBufferedAsciiSpace() {
    const char* p = buffer_.data();
    while (position_ < length_) {
      const auto byte = static_cast<unsigned char>(p[position_]);
      if (byte >= 0x80) return kNoAsciiByte;
      if (isUnicodeWhiteSpace(byte)) {
        ++position_;
        continue;
      }
      lastCharSize_ = 0;
      return byte;
    }
    return kNoAsciiByte;
  }

  // One UTF-8 character of the stream, and putting it back, for the
  // white-space skip in front of a top-level value. Ill-formed or cut-short
  // bytes give U+FFFD of size 1; at the end, the source's failure or end.
  DecodedChar readChar();
  Error pushBack();

  // Bytes past the end of what was read that may be loaded (never used):
  // whole blocks can be looked at near the end of a value.
  static constexpr size_t kReadablePastEnd = 64;

 private:
  // moreElements where white space, or no byte, is next.
  bool moreElementsAfterSpace();
  enum class ArrayState : unsigned char { AtTop, AfterOpen, AfterComma, AfterElement };

  // nextValue after a first parse of the buffered `text` was cut or
  // refused, as `status` says.
  Error nextValueAfterParse(json::ValueParser& parser, std::string_view text,
                            json::ParseStatus status);
  // nextValue the exact way: the scanner finds the value's end or its
  // first syntax error, then the accepted text is built.
  Error nextValueExactly(json::ValueParser& parser);
  Error refill();
  // Reads on past the end of the item cut twice at `item`, an offset
  // from the next byte not consumed.
  Error readPastCutItem(size_t item);
  // The next byte that is not white space, not consumed.
  Result<unsigned char> peek();
  // Where the value that starts at the next byte ends.
  Result<size_t> findValueEnd();

  ByteSource& source_;
  GrowableBuffer buffer_;
  size_t length_ = 0;
  size_t position_ = 0;  // first byte not yet consumed
  Error pending_;        // a failure that came with bytes, handed out after them
  Error unreported_;     // the failure that ended moreElements
  int lastCharSize_ = 0;
  json::SyntaxScanner scanner_;
  ArrayState state_ = ArrayState::AtTop;
  std::vector<ArrayState> saved_;
};

}  // namespace strandel
