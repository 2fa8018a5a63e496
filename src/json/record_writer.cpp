#include "json/record_writer.h"

#include <utility>

#include "base/posix_io.h"

namespace strandel::json {

RecordWriter::RecordWriter(int fd, std::string outputName)
    : fd_(fd), outputName_(std::move(outputName)) {}

Error RecordWriter::writeRecord(JsonValue value) {
  if (!keptError_.ok()) return keptError_;
  // The whole record goes out in one write, so a record is either handed to
  // the output complete or the failure is reported by this very call.
  record_.clear();
  text_.write(record_, value);
  char* end = record_.reserve(1);
  *end = '\n';
  record_.commit(end + 1);
  if (int err = writeAll(fd_, record_.data(), record_.size()); err != 0) {
    keptError_ = fileError("write", outputName_, err);
    return keptError_;
  }
  return Error();
}

void appendValueText(std::string& out, JsonValue value) {
  ValueTextWriter writer;
  writer.append(out, value);
}

}  // namespace strandel::json
