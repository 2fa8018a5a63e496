// Writing records to the output, one write per record.
#include "convert/record_writer.h"

#include <utility>

namespace strandel {

RecordWriter::RecordWriter(int fd, std::string outputName)
    : fd_(fd), outputName_(std::move(outputName)) {}

Error RecordWriter::writeRecord(json::JsonValue value) {
  if (!keptError_.ok()) return keptError_;
  record_.clear();
  text_.write(record_, value);
  return writeRecordText();
}

Error RecordWriter::keepError(int err) {
  // Kept before its text is made: should there be no memory for the text,
  // no record is written after the failed one all the same.
  keptError_ = Error::outOfMemory();
  keptError_ = fileError("write", outputName_, err);
  return keptError_;
}

}  // namespace strandel
