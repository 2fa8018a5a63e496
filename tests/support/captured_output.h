// CapturedOutput: a RecordWriter over an in-memory file whose records are
// read back, for tests of the conversion.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "convert/record_writer.h"

namespace strandel {

// Records land in an in-memory file and are read back.
class CapturedOutput {
 public:
  CapturedOutput() : fd_(::memfd_create("records", 0)), writer_(fd_, "records") {}
  ~CapturedOutput() { ::close(fd_); }
  RecordWriter& writer() { return writer_; }
  std::string text() const {
    std::string out;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = ::pread(fd_, buf, sizeof buf, at)) > 0) {
      out.append(buf, static_cast<size_t>(n));
      at += n;
    }
    return out;
  }

 private:
  int fd_;
  RecordWriter writer_;
};

}  // namespace strandel
