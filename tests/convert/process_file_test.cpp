#include "convert/process_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "convert/record_writer.h"
#include "support/temp_files.h"

namespace strandel {
namespace {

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

TEST(ProcessFile, OpenAndReadFailuresNameThePath) {
  testing::TempDir dir;
  CapturedOutput out;
  std::string missing = dir.file("missing.json");
  EXPECT_EQ(processFile(missing, out.writer()).text(),
            "open " + missing + ": no such file or directory");
  EXPECT_EQ(processFile(dir.path(), out.writer()).text(),
            "read " + dir.path() + ": is a directory");
  EXPECT_EQ(out.text(), "");
}

TEST(ProcessFile, RefusesTheFileTheRecordsGoTo) {
  testing::TempDir dir;
  std::string path = dir.write("out.jsonl", "[1]");
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND);
  RecordWriter writer(fd, path);
  EXPECT_EQ(processFile(path, writer).text(), "open " + path + ": input file is output file");
  ::close(fd);
  EXPECT_EQ(testing::readFile(path), "[1]");
}

}  // namespace
}  // namespace strandel
