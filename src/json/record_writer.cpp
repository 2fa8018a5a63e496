/*
 * Turns each value into text in one reused buffer and then writes it out, unless a kept error ends
 * the call first.
 */
#include "json/record_writer.h"

#include <utility>

namespace strandel::json {

RecordWriter::RecordWriter(int fd, std::string outputName)
    : fd_(fd), outputName_(std::move(outputName)) {}

Error RecordWriter::writeRecord(JsonValue value) {
  if (!keptError_.ok()) return keptError_;
  record_.clear();
  text_.write(record_, value);
  return writeRecordText();
}

// Replaces any error already kept, so the first one lasts only because writeRecord returns early.
Error RecordWriter::keepError(int err) {
  keptError_ = fileError("write", outputName_, err);
  return keptError_;
}

void appendValueText(std::string& out, JsonValue value) {
  ValueTextWriter writer;
  writer.append(out, value);
}

}  // namespace strandel::json
