// Reading values from a byte source: refills, the end of each value, the
// top-level array protocol and the character reads of the white-space skip.
#include "convert/value_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "json/grammar/error_texts.h"
#include "json/build/value_builder.h"
#include "json/build/value_parser.h"
#include "json/string/string_end.h"

namespace strandel {

using json::ScanEvent;

namespace {
// Every request to the source is for at least this many bytes.
constexpr size_t kMinRequest = 512;
// A larger first buffer than the minimum lets most reads bypass any
// buffering below; requests are capped so one read stays cache-sized.
constexpr size_t kInitialCapacity = 64 * 1024;
constexpr size_t kMaxRequest = 256 * 1024;
}  // namespace

ValueReader::ValueReader(ByteSource& source) : source_(source) {}

Error ValueReader::refill() {
  if (!pending_.ok()) {
    Error e = std::move(pending_);
    pending_ = Error();
    return e;
  }
  if (position_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + position_, length_ - position_);
    length_ -= position_;
    position_ = 0;
  }
  if (buffer_.capacity() - length_ < kMinRequest + kReadablePastEnd) {
    buffer_.grow(std::max(2 * buffer_.capacity() + kMinRequest, kInitialCapacity), length_);
  }
  size_t room = buffer_.capacity() - length_ - kReadablePastEnd;
  ReadResult r = source_.read(buffer_.data() + length_, std::min(room, kMaxRequest));
  length_ += r.count;
  if (r.count > 0 && !r.error.ok()) {
    // The caller looks at the bytes first; the failure follows them.
    pending_ = std::move(r.error);
    return Error();
  }
  return std::move(r.error);
}

Result<unsigned char> ValueReader::peek() {
  Error lastRefill;
  for (;;) {
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data());
    while (position_ < length_ && json::isJsonSpace(p[position_])) ++position_;
    if (position_ < length_) return p[position_];
    if (!lastRefill.ok()) return lastRefill;
    lastRefill = refill();
  }
}

Result<size_t> ValueReader::findValueEnd() {
  scanner_.reset();
  size_t scanned = 0;  // bytes fed, counted from position_, which refills keep in place
  bool refilled = false;
  Error lastRefill;
  for (;;) {
    size_t available = length_ - position_;
    if (scanned < available) {
      size_t fed;
      ScanEvent event =
          scanner_.scan(buffer_.data() + position_ + scanned, available - scanned, &fed);
      scanned += fed;
      switch (event) {
        case ScanEvent::End:  // the value ended before the byte that stopped the scan
          return position_ + scanned - 1;
        case ScanEvent::Closed:  // the outermost bracket closed the value
          return position_ + scanned;
        case ScanEvent::Error:
          return scanner_.failure();
        case ScanEvent::Continue:
          break;
      }
    }
    if (refilled && !lastRefill.ok()) {
      if (!lastRefill.isEof()) return lastRefill;
      if (scanner_.feed(' ') == ScanEvent::End)
        return length_;  // the end of the input completes it
      const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data());
      for (size_t i = position_; i < length_; ++i) {
        if (!json::isJsonSpace(p[i])) return json::unexpectedEof();
      }
      return Error::eof();
    }
    lastRefill = refill();
    refilled = true;
  }
}

// An item cut twice (a long string or number arriving in pieces, each
// parse looking at it from its start) is read on to its end before the
// parse takes it up again: a string until its closing quotation mark is
// buffered (or its body is refused), anything else until as many bytes
// again are buffered. In all, an item is looked at about twice.
Error ValueReader::readPastCutItem(size_t item) {
  const bool string = position_ + item < length_ && buffer_.data()[position_ + item] == '"';
  const size_t wanted = 2 * (length_ - position_);
  size_t checked = item + 1;  // of a string's body, from position_
  for (;;) {
    if (Error e = refill(); !e.ok()) return e;
    if (!pending_.ok()) return Error();
    const char* from = buffer_.data() + position_;
    if (string) {
      const json::BodyEnd body = json::findBodyEnd(from + checked, buffer_.data() + length_);
      if (body.kind != json::BodyEnd::Cut) return Error();
      checked = static_cast<size_t>(body.at - from);
    } else if (length_ - position_ >= wanted) {
      return Error();
    }
  }
}

// Values are built straight from the buffered bytes, their grammar checked
// on the way, reading more whenever the text is cut. Whatever that parse
// refuses and a failed read go the exact way: the scanner, byte by byte,
// finds the value's end or its first syntax error and where it was met,
// then the value is built.
Error ValueReader::nextValueAfterParse(json::ValueParser& parser, std::string_view text,
                                       json::ParseStatus status) {
  // Offsets from position_, which refills move to the front.
  const size_t start = static_cast<size_t>(text.data() - buffer_.data()) - position_;
  size_t lastCut = SIZE_MAX;
  for (;;) {
    if (status == json::ParseStatus::Built) {
      consumeValueText(buffer_.data() + position_ + start + parser.end());
      return parser.takeRangeError();
    }
    if (status == json::ParseStatus::Refused || !pending_.ok()) break;
    const bool again = parser.resumeAt() == lastCut;
    lastCut = parser.resumeAt();
    if (Error e = again ? readPastCutItem(start + lastCut) : refill(); !e.ok()) {
      pending_ = std::move(e);  // the exact way meets it where it would have
      break;
    }
    const char* value = buffer_.data() + position_ + start;
    const size_t size = length_ - position_ - start;
    status = parser.parse({value, size}, kReadablePastEnd, json::TextEnd::MoreMayFollow);
  }
  return nextValueExactly(parser);
}

Error ValueReader::nextValueExactly(json::ValueParser& parser) {
  if (state_ == ArrayState::AfterElement) {
    Result<unsigned char> b = peek();
    if (!b.ok()) return b.takeError();
    if (b.value() != ',') return json::expectedComma();
    ++position_;
    state_ = ArrayState::AfterComma;
  }
  Result<size_t> end = findValueEnd();
  if (!end.ok()) return end.takeError();
  std::string_view text(buffer_.data() + position_, end.value() - position_);
  position_ = end.value();
  lastCharSize_ = 0;
  Error built = json::buildValue(text, parser, kReadablePastEnd);
  if (state_ == ArrayState::AfterOpen || state_ == ArrayState::AfterComma) {
    state_ = ArrayState::AfterElement;
  }
  return built;
}

Error ValueReader::nextDelimiter() {
  if (!unreported_.ok()) {
    Error e = std::move(unreported_);
    unreported_ = Error();
    return e;
  }
  Result<unsigned char> peeked = peek();
  if (!peeked.ok()) return peeked.takeError();
  const unsigned char b = peeked.value();
  lastCharSize_ = 0;
  if (b == '[' && state_ == ArrayState::AtTop) {
    ++position_;
    saved_.push_back(state_);
    state_ = ArrayState::AfterOpen;
    return Error();
  }
  bool inArray = state_ == ArrayState::AfterOpen || state_ == ArrayState::AfterElement;
  if (b == ']' && inArray && !saved_.empty()) {
    ++position_;
    state_ = saved_.back();
    saved_.pop_back();
    return Error();
  }
  // Only a "}" can stand here when the caller keeps to its protocol.
  return json::invalidCharacter(b, state_ == ArrayState::AfterElement
                                       ? json::context::kAfterElement
                                       : json::context::kBeginningOfValue);
}

bool ValueReader::moreElementsAfterSpace() {
  Result<unsigned char> b = peek();
  if (!b.ok()) {
    // Kept for the closing nextDelimiter: asking the source again could
    // find bytes after a failed read and report them instead of the failure.
    unreported_ = b.takeError();
    return false;
  }
  return b.value() != ']' && b.value() != '}';
}

DecodedChar ValueReader::readChar() {
  for (;;) {
    size_t unread = length_ - position_;
    if (unread >= 4 || !pending_.ok()) break;
    if (unread > 0) {
      bool complete;
      decodeUtf8(unconsumed(), &complete);
      if (complete) break;  // a whole character, or bytes known to be invalid
    }
    if (Error e = refill(); !e.ok()) pending_ = std::move(e);
  }
  lastCharSize_ = 0;
  if (position_ == length_) {
    DecodedChar none{0, 0, std::move(pending_)};
    pending_ = Error();
    return none;
  }
  bool complete;
  DecodedChar c = decodeUtf8(unconsumed(), &complete);
  position_ += static_cast<size_t>(c.size);
  lastCharSize_ = c.size;
  return c;
}

Error ValueReader::pushBack() {
  if (lastCharSize_ == 0) return Error::failure("push back without a character read");
  position_ -= static_cast<size_t>(lastCharSize_);
  lastCharSize_ = 0;
  return Error();
}

}  // namespace strandel
