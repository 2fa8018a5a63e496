// The byte sources a conversion reads through: an open input file, bytes in
// memory, a chain of sources read one after the other, and a 4096-byte
// buffered source that can read and push back one UTF-8 character.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_source.h"
#include "base/utf8.h"

namespace strandel {

// An open file descriptor; reads are retried on EINTR and a failed read
// gives "read PATH: description". The descriptor is borrowed.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ReadResult read(char* destination, size_t size) override;

 private:
  int fd_;
  std::string path_;
};

// Bytes already in memory; they are not copied and must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  ReadResult read(char* destination, size_t size) override;

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

// Reads its members one after the other; a member is dropped as soon as it
// reports end of input, and only the last one's end of input is reported.
class ChainedSource final : public ByteSource {
 public:
  explicit ChainedSource(std::vector<ByteSource*> members) : members_(std::move(members)) {}
  ReadResult read(char* destination, size_t size) override;

 private:
  std::vector<ByteSource*> members_;  // borrowed; the front is read first
  size_t first_ = 0;
};

class BufferedSource final : public ByteSource {
 public:
  static constexpr size_t kBufferSize = 4096;

  explicit BufferedSource(ByteSource& source);

  // The next character and its size in bytes; at the end of the buffered
  // bytes, the failure (or end of input) that the source reported.
  DecodedChar readChar();
  // Puts back the character of the last successful readChar.
  Error pushBack();
  ReadResult read(char* destination, size_t size) override;

 private:
  void refill();

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  size_t readPos_ = 0;
  size_t writePos_ = 0;
  Error pending_;
  int lastCharSize_ = 0;  // 0: none
};

}  // namespace strandel
