// RecordWriter: writes each value as one JSON Lines record, with one write
// per record, and keeps the first write failure for the rest of the run.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "json/value.h"
#include "json/value_text.h"

namespace strandel::json {

class RecordWriter {
 public:
  // Writes to the open descriptor `fd`, which it borrows and never closes.
  // `outputName` names the output in error texts ("/dev/stdout" or the -o path).
  RecordWriter(int fd, std::string outputName);

  // Writes `value` as one line. Once a write has failed, returns that same
  // error at once, every time, and writes nothing.
  Error writeRecord(JsonValue value);

  int fd() const { return fd_; }

 private:
  int fd_;
  std::string outputName_;
  // The first failed write; once set, it is the answer to every call.
  Error keptError_;
  // Holds one record at a time; its capacity is kept from call to call.
  std::string record_;
  ValueTextWriter text_;
};

// Appends the compact text of `value` (no line feed).
void appendValueText(std::string& out, JsonValue value);

// Writes the number text of a finite double into `buffer` (at least 32
// bytes) and returns its length.
size_t formatNumber(double value, char* buffer);

}  // namespace strandel::json
