/*
 * Feeds a conversion its bytes through one read contract: a count of bytes delivered and, beside
 * it, an error or end of input. A chain moves to its next member once the current one reports its
 * end. The buffered source keeps unread bytes in front of new ones, so a character split between
 * two reads is decoded whole. A failure that arrives with bytes waits in pending_ until they are
 * consumed, then is handed out once and cleared.
 */
#include "convert/byte_sources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/posix_io.h"

namespace strandel {

ReadResult FileSource::read(char* destination, size_t size) {
  // Without this, the 0 that read(2) gives for an empty request would pass for end of input.
  if (size == 0) return {};
  ssize_t n = readRetrying(fd_, destination, size);
  if (n < 0) return {0, fileError("read", path_, errno)};
  if (n == 0) return {0, Error::eof()};
  return {static_cast<size_t>(n), Error()};
}

ReadResult MemorySource::read(char* destination, size_t size) {
  if (position_ == bytes_.size()) return {0, Error::eof()};
  size_t n = std::min(size, bytes_.size() - position_);
  std::memcpy(destination, bytes_.data() + position_, n);
  position_ += n;
  return {n, Error()};
}

ReadResult ChainedSource::read(char* destination, size_t size) {
  while (first_ < members_.size()) {
    ReadResult r = members_[first_]->read(destination, size);
    bool ended = r.error.isEof();
    if (ended) ++first_;
    // An empty result without end of input is returned too, so failures reach the caller; a bare
    // end goes on to the next member.
    if (r.count > 0 || !ended) {
      // End of input from a member that is not the last is not the end of
      // the chain: its bytes come back with an empty result.
      if (ended && first_ < members_.size()) r.error = Error();
      return r;
    }
  }
  return {0, Error::eof()};
}

BufferedSource::BufferedSource(ByteSource& source)
    : source_(source), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

// Makes one read behind the unread bytes, moved to the front first: with positions 4094 and 4096,
// two bytes move and up to 4094 are requested.
void BufferedSource::refill() {
  if (readPos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + readPos_, writePos_ - readPos_);
    writePos_ -= readPos_;
    readPos_ = 0;
  }
  ReadResult r = source_.read(buffer_.get() + writePos_, kBufferSize - writePos_);
  writePos_ += r.count;
  if (!r.error.ok()) pending_ = std::move(r.error);
}

DecodedChar BufferedSource::readChar() {
  for (;;) {
    size_t unread = writePos_ - readPos_;
    // Four bytes hold the longest UTF-8 character; after a failure, a cut character is decoded as
    // it stands.
    if (unread >= 4 || !pending_.ok() || unread == kBufferSize) break;
    if (unread > 0) {
      bool complete;
      decodeUtf8(std::string_view(buffer_.get() + readPos_, unread), &complete);
      if (complete) break;  // a whole character, or bytes known to be invalid
    }
    refill();
  }
  lastCharSize_ = 0;
  if (readPos_ == writePos_) {
    DecodedChar none{0, 0, std::move(pending_)};
    pending_ = Error();
    return none;
  }
  bool complete;
  DecodedChar c = decodeUtf8(std::string_view(buffer_.get() + readPos_, writePos_ - readPos_),
                             &complete);
  readPos_ += c.size;
  lastCharSize_ = c.size;
  return c;
}

Error BufferedSource::pushBack() {
  if (lastCharSize_ == 0) return Error::failure("push back without a character read");
  readPos_ -= lastCharSize_;
  lastCharSize_ = 0;
  return Error();
}

ReadResult BufferedSource::read(char* destination, size_t size) {
  if (readPos_ == writePos_) {
    if (!pending_.ok()) {
      ReadResult r{0, std::move(pending_)};
      pending_ = Error();
      return r;
    }
    // The buffer is empty here, so a large read can bypass it without losing byte order.
    if (size >= kBufferSize) return source_.read(destination, size);
    readPos_ = writePos_ = 0;
    ReadResult r = source_.read(buffer_.get(), kBufferSize);
    writePos_ = r.count;
    if (!r.error.ok()) pending_ = std::move(r.error);
    if (writePos_ == 0) {
      ReadResult none{0, std::move(pending_)};
      pending_ = Error();
      return none;
    }
  }
  size_t n = std::min(size, writePos_ - readPos_);
  std::memcpy(destination, buffer_.get() + readPos_, n);
  readPos_ += n;
  lastCharSize_ = 0;
  return {n, Error()};
}

}  // namespace strandel
