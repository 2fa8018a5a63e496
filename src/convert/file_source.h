// FileSource: the bytes of an open input file, read through read(2).
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "base/byte_source.h"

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

}  // namespace strandel
