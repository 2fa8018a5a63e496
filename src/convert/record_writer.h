// RecordWriter: writes each value as one JSON Lines record, with one write
// per record, and keeps the first write failure for the rest of the run.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "base/posix_io.h"
#include "json/build/document.h"
#include "json/write/value_text.h"

namespace strandel {

class RecordWriter {
 public:
  // Writes to the open descriptor `fd`, which it borrows and never closes.
  // `outputName` names the output in error texts ("/dev/stdout" or the -o path).
  RecordWriter(int fd, std::string outputName);

  // Writes `value` as one line. Once a write has failed, returns that same
  // error at once, every time, and writes nothing.
  Error writeRecord(json::JsonValue value);
  // The same for the value of `doc`, which is used up by it: it must be
  // rebuilt before any other use. A large document gives back the memory of
  // its words while the record is made, so the two are not held in full
  // together (see ValueTextWriter::writeSpending).
  Error writeRecord(json::JsonDocument& doc) {
    if (!keptError_.ok()) return keptError_;
    record_.clear();
    text_.writeSpending(record_, doc);
    return writeRecordText();
  }

  // For a record whose text the caller makes itself: the record buffer,
  // emptied, to append the compact text of one value to (no line feed),
  // then writeRecordText to write it as one line, as writeRecord would.
  TextBuffer& startRecordText() {
    record_.clear();
    return record_;
  }
  Error writeRecordText() {
    if (!keptError_.ok()) return keptError_;
    // The whole record goes out in one write, so a record is either handed
    // to the output complete or the failure is reported by this very call.
    char* end = record_.reserve(1);
    *end = '\n';
    record_.commit(end + 1);
    if (int err = writeAll(fd_, record_.data(), record_.size()); err != 0) return keepError(err);
    return Error();
  }

  int fd() const { return fd_; }

 private:
  Error keepError(int err);

  int fd_;
  std::string outputName_;
  // The first failed write; once set, it is the answer to every call.
  Error keptError_;
  // Holds one record at a time; its capacity is kept from call to call.
  TextBuffer record_;
  json::ValueTextWriter text_;
};

}  // namespace strandel
