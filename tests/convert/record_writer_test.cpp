/*
 * Checks how RecordWriter puts JSON values on a descriptor: one line per record, one write per
 * record, and a first error that sticks. Values are built in a JsonDocument and passed either as a
 * view of its root or as the whole document. The output is then read back from a temporary file or
 * a socket, while /dev/full and a read-only descriptor supply the failures.
 */
#include "convert/record_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "json/build/value_builder.h"
#include "support/add_string.h"
#include "support/value_view.h"

namespace strandel {
namespace {

using json::JsonDocument;
using json::ValueBuilder;
using json::ValueView;
using Build = std::function<void(ValueBuilder&)>;

class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/record_writer_test_XXXXXX";
    // mkstemp replaces the X's in place, so the name must be a writable array and is copied to
    // path_ only afterwards.
    fd_ = mkstemp(name);
    path_ = name;
  }
  ~TempFile() {
    close(fd_);
    unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  std::string contents() const {
    std::string out;
    char buffer[4096];
    ssize_t n;
    // pread takes its own position and leaves the descriptor's offset alone, so contents() can be
    // called between records without moving where the writer's next one lands.
    for (off_t at = 0; (n = pread(fd_, buffer, sizeof buffer, at)) > 0; at += n)
      out.append(buffer, static_cast<size_t>(n));
    return out;
  }

 private:
  int fd_;
  std::string path_;
};

// Builds one value per call into a document the test keeps.
class Values {
 public:
  // All calls build into the same doc_, so the tests write each returned view before they call
  // make again.
  ValueView make(const Build& build) {
    ValueBuilder builder(doc_);
    build(builder);
    return doc_.root();
  }

 private:
  JsonDocument doc_;
};

TEST(RecordWriter, EachRecordIsOneLineAndNothingFollowsTheLast) {
  TempFile file;
  ASSERT_GE(file.fd(), 0);
  RecordWriter writer(file.fd(), "out.jsonl");
  EXPECT_EQ(writer.fd(), file.fd());
  Values values;
  const Build object = [](ValueBuilder& b) {
    b.beginObject();
    addKey(b, "k");
    b.number(1e21);
    b.endObject();
  };
  // The newline inside the string comes out as backslash and n, so a raw newline appears only at
  // the end of a record.
  EXPECT_TRUE(writer.writeRecord(values.make([](ValueBuilder& b) { addString(b, "a\nb"); })).ok());
  EXPECT_TRUE(writer.writeRecord(values.make([](ValueBuilder& b) { b.null(); })).ok());
  EXPECT_TRUE(writer.writeRecord(values.make(object)).ok());
  EXPECT_EQ(file.contents(), "\"a\\nb\"\nnull\n{\"k\":1e+21}\n");
}

// Builds an array of `count` small numbers, and returns its record.
std::string buildNumbers(JsonDocument& doc, size_t count) {
  ValueBuilder b(doc);
  std::string record = "[";
  b.beginArray();
  for (size_t i = 0; i < count; ++i) {
    b.number(static_cast<double>(i % 100));
    record += std::to_string(i % 100) + ",";
  }
  b.endArray();
  if (count == 0) {
    record += ']';
  } else {
    // Overwrites the comma left by the last number: three numbers give "[0,1,2," and then
    // "[0,1,2]". With no numbers the last character is the opening bracket, which must stay, hence
    // the separate branch.
    record.back() = ']';
  }
  return record + "\n";
}

// A document handed over whole is used up by its record: a large one gives
// back its words on the way. Large and small ones alternate, through one
// document and one writer.
TEST(RecordWriter, DocumentsLargeAndSmallAreWrittenInTurnAndLargeOnesSpent) {
  TempFile file;
  ASSERT_GE(file.fd(), 0);
  RecordWriter writer(file.fd(), "out.jsonl");
  JsonDocument doc;
  std::string expected;
  for (size_t count :
       {size_t{3}, json::ValueTextWriter::kSpendWords + 5, size_t{0}, size_t{1},
        json::ValueTextWriter::kSpendWords - 2, 3 * json::ValueTextWriter::kSpendWords}) {
    expected += buildNumbers(doc, count);
    ASSERT_TRUE(writer.writeRecord(doc).ok()) << count;
    // The array counts as one word more than its numbers. So kSpendWords - 2 numbers fall one
    // short of the limit and leave the document unspent, while kSpendWords + 5 pass it.
    EXPECT_EQ(doc.spent(), count + 1 >= json::ValueTextWriter::kSpendWords) << count;
  }
  // Compared inside EXPECT_TRUE so that a mismatch does not print both long texts.
  EXPECT_TRUE(file.contents() == expected);
}

TEST(RecordWriter, EachRecordReachesTheOutputInOneWrite) {
  // A packet socket keeps the boundaries of writes, so each write arrives as
  // one message.
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets), 0);
  RecordWriter writer(sockets[0], "/dev/stdout");
  Values values;
  const Build manyStrings = [](ValueBuilder& b) {
    b.beginArray();
    for (int i = 0; i < 1000; ++i) addString(b, "<x>");
    b.endArray();
  };
  std::string big = "[\"\\u003cx\\u003e\"";
  for (int i = 1; i < 1000; ++i) big += ",\"\\u003cx\\u003e\"";
  big += "]\n";
  ASSERT_TRUE(writer.writeRecord(values.make(manyStrings)).ok());
  ASSERT_TRUE(writer.writeRecord(values.make([](ValueBuilder& b) { b.boolean(true); })).ok());

  // Must hold a whole message, since a packet socket drops what does not fit. The big record takes
  // 16002 bytes: 1000 strings of 15, 999 commas, two brackets and the newline.
  std::vector<char> buffer(1 << 16);
  for (const std::string& expected : {big, std::string("true\n")}) {
    ssize_t n = recv(sockets[1], buffer.data(), buffer.size(), MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(n)), expected);
  }
  // An empty queue gives EAGAIN, which shows there was no third write. sockets[0] has to stay open
  // until here, or recv would report end of stream with 0.
  EXPECT_EQ(recv(sockets[1], buffer.data(), buffer.size(), MSG_DONTWAIT), -1);
  EXPECT_EQ(errno, EAGAIN);
  close(sockets[0]);
  close(sockets[1]);
}

TEST(RecordWriter, AFailedWriteIsKeptAndNothingIsWrittenAfterIt) {
  // Opening /dev/full succeeds and writes to it fail with ENOSPC, so the error arises in
  // writeRecord.
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  RecordWriter writer(fd, "/dev/full");
  Values values;
  Error first = writer.writeRecord(values.make([](ValueBuilder& b) { b.number(1); }));
  EXPECT_EQ(first.text(), "write /dev/full: no space left on device");
  EXPECT_FALSE(first.ok());

  // The output would now take data again; the writer still refuses.
  TempFile file;
  // Puts the temporary file behind the same descriptor number, so the writer's fd is now writable
  // without the writer being told.
  ASSERT_EQ(dup2(file.fd(), fd), fd);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(writer.writeRecord(values.make([](ValueBuilder& b) { addString(b, "x"); })), first);
  }
  EXPECT_EQ(file.contents(), "");
  struct stat info;
  ASSERT_EQ(fstat(fd, &info), 0);
  EXPECT_EQ(info.st_size, 0);
  close(fd);
}

TEST(RecordWriter, AWriteToAClosedDescriptorNamesTheOutput) {
  // The descriptor is open, but for reading only, and write then fails with EBADF just as on a
  // closed one. The message carries the name given to the constructor, not /dev/null.
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  RecordWriter writer(fd, "all.jsonl");
  Values values;
  EXPECT_EQ(writer.writeRecord(values.make([](ValueBuilder& b) { b.null(); })).text(),
            "write all.jsonl: bad file descriptor");
  close(fd);
}

}  // namespace
}  // namespace strandel
