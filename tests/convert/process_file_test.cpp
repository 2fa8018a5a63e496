/*
 * Checks the error text processFile returns when its input cannot be opened, cannot be read or is
 * also the output, and that no record is written in those cases.
 */
#include "convert/process_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "convert/record_writer.h"
#include "support/captured_output.h"
#include "support/temp_files.h"

namespace strandel {
namespace {

TEST(ProcessFile, OpenAndReadFailuresNameThePath) {
  testing::TempDir dir;
  CapturedOutput out;
  std::string missing = dir.file("missing.json");
  EXPECT_EQ(processFile(missing, out.writer()).text(),
            "open " + missing + ": no such file or directory");
  // A directory can be opened read-only, so this fails one step later than the missing file and
  // the text starts with "read".
  EXPECT_EQ(processFile(dir.path(), out.writer()).text(),
            "read " + dir.path() + ": is a directory");
  EXPECT_EQ(out.text(), "");
}

TEST(ProcessFile, RefusesTheFileTheRecordsGoTo) {
  testing::TempDir dir;
  std::string path = dir.write("out.jsonl", "[1]");
  // Without O_TRUNC the "[1]" survives the open, so the last check can show the file was left
  // alone.
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND);
  RecordWriter writer(fd, path);
  EXPECT_EQ(processFile(path, writer).text(), "open " + path + ": input file is output file");
  ::close(fd);
  EXPECT_EQ(testing::readFile(path), "[1]");
}

}  // namespace
}  // namespace strandel
