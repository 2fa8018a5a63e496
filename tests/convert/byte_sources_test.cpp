/*
 * Tests UTF-8 decoding and two layers over a byte source, one that buffers it and one that joins
 * several in a row. Most cases lay such a layer over an in-memory or scripted source, then check
 * the bytes or characters that come out and where the end or a failure shows up. The shared rule
 * is that bytes arriving together with an error are delivered first, without it. A loop that
 * drains a source to its first error serves several of the cases.
 */
#include "convert/byte_sources.h"

#include <gtest/gtest.h>

#include <string>

namespace strandel {
namespace {

// Hands out a fixed script of reads: bytes, then a result.
class ScriptedSource : public ByteSource {
 public:
  struct Step {
    std::string bytes;
    Error error;
  };
  explicit ScriptedSource(std::vector<Step> steps) : steps_(std::move(steps)) {}
  // A step's error goes out only with its last bytes. If the request is smaller, the front of the
  // step is handed out without an error and erased: {"abc", failure} read two bytes at a time
  // gives "ab" with no error, then "c" with the failure. After the last step every read reports
  // the end.
  ReadResult read(char* destination, size_t size) override {
    if (next_ == steps_.size()) return {0, Error::eof()};
    Step& step = steps_[next_];
    size_t n = std::min(size, step.bytes.size());
    std::copy_n(step.bytes.data(), n, destination);
    step.bytes.erase(0, n);
    if (!step.bytes.empty()) return {n, Error()};
    ++next_;
    return {n, step.error};
  }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
};

// Bytes are appended before the error is looked at, so those that come with the final result are
// kept. `last` is set only on return and holds whichever error stopped the loop, the end included.
std::string readAll(ByteSource& source, size_t chunk, Error* last) {
  std::string out;
  std::string buf(chunk, '\0');
  for (;;) {
    ReadResult r = source.read(buf.data(), chunk);
    out.append(buf.data(), r.count);
    if (!r.error.ok()) {
      *last = r.error;
      return out;
    }
  }
}

TEST(DecodeUtf8, CharactersAndRepairs) {
  struct Case {
    std::string bytes;
    char32_t codePoint;
    int size;
    // False only while further bytes could still complete the character: E2 82 lacks a third byte,
    // but E2 28 is settled at once because 28 cannot continue a sequence.
    bool complete;
  } cases[] = {
      {"A", U'A', 1, true},
      {"\xC2\xA0", 0xA0, 2, true},
      {"\xE3\x80\x80", 0x3000, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xFF", 0xFFFD, 1, true},
      {"\x80", 0xFFFD, 1, true},
      {"\xC0\x80", 0xFFFD, 1, true},          // overlong
      {"\xE0\x80\x80", 0xFFFD, 1, true},      // overlong
      {"\xED\xA0\x80", 0xFFFD, 1, true},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1, true},  // above U+10FFFF
      {"\xE2\x82", 0xFFFD, 1, false},         // cut short: more bytes may come
      {"\xE2\x28", 0xFFFD, 1, true},
  };
  for (const Case& c : cases) {
    bool complete;
    DecodedChar d = decodeUtf8(c.bytes, &complete);
    EXPECT_EQ(d.codePoint, c.codePoint) << c.bytes;
    EXPECT_EQ(d.size, c.size) << c.bytes;
    EXPECT_EQ(complete, c.complete) << c.bytes;
  }
}

TEST(BufferedSource, ReadCharDecodesAndRepairsAtTheEnd) {
  MemorySource nbsp("\xC2\xA0");
  BufferedSource a(nbsp);
  DecodedChar c = a.readChar();
  EXPECT_EQ(c.codePoint, 0xA0u);
  EXPECT_EQ(c.size, 2);
  EXPECT_TRUE(a.readChar().error.isEof());

  MemorySource ff("\xFF");
  BufferedSource b(ff);
  c = b.readChar();
  EXPECT_EQ(c.codePoint, 0xFFFDu);
  EXPECT_EQ(c.size, 1);

  MemorySource cut("\xE2\x82");
  BufferedSource d(cut);
  // The input has ended, so the cut sequence can't be completed: E2 and 82 are each replaced on
  // their own, one byte per call.
  for (int i = 0; i < 2; ++i) {
    c = d.readChar();
    EXPECT_EQ(c.codePoint, 0xFFFDu);
    EXPECT_EQ(c.size, 1);
  }
  c = d.readChar();
  EXPECT_TRUE(c.error.isEof());
  EXPECT_EQ(c.size, 0);
}

TEST(BufferedSource, ACharacterSplitAcrossReadsIsDecodedWhole) {
  // An ideographic space whose bytes arrive one read at a time, at the end
  // of a full buffer's worth of bytes.
  std::string filler(4095, 'x');
  // 4095 fillers and E3 make 4096 bytes, so the character's first byte is the last in the buffer
  // and decoding it takes two more reads.
  ScriptedSource source({{filler + "\xE3", Error()}, {"\x80", Error()}, {"\x80", Error()}});
  BufferedSource br(source);
  for (int i = 0; i < 4095; ++i) ASSERT_EQ(br.readChar().codePoint, U'x');
  DecodedChar c = br.readChar();
  EXPECT_EQ(c.codePoint, 0x3000u);
  EXPECT_EQ(c.size, 3);
}

TEST(BufferedSource, PushBackThenReadGivesTheSameBytes) {
  MemorySource source("\xE3\x80\x80rest");
  BufferedSource br(source);
  EXPECT_EQ(br.readChar().codePoint, 0x3000u);
  // All three bytes of the character must return, not just one.
  ASSERT_TRUE(br.pushBack().ok());
  Error last;
  EXPECT_EQ(readAll(br, 3, &last), "\xE3\x80\x80rest");
  EXPECT_TRUE(last.isEof());
}

TEST(BufferedSource, AFailureThatComesWithBytesFollowsThem) {
  Error failure = Error::failure("read f: input/output error");
  // The second step shows whether reading can go on after the failure.
  ScriptedSource source({{"abc", failure}, {"def", Error()}});
  BufferedSource br(source);
  char buf[2];
  ReadResult r = br.read(buf, 2);
  EXPECT_EQ(r.count, 2u);
  EXPECT_TRUE(r.error.ok());
  r = br.read(buf, 2);
  EXPECT_EQ(r.count, 1u);
  EXPECT_TRUE(r.error.ok());
  r = br.read(buf, 2);
  EXPECT_EQ(r.count, 0u);
  EXPECT_EQ(r.error, failure);
  // Handed out once; the source is asked again afterwards.
  Error last;
  EXPECT_EQ(readAll(br, 2, &last), "def");
  EXPECT_TRUE(last.isEof());
}

TEST(BufferedSource, LargeReadsOnAnEmptyBufferBypassIt) {
  std::string data(10000, 'q');
  MemorySource source(data);
  BufferedSource br(source);
  std::string dest(8192, '\0');
  ReadResult r = br.read(dest.data(), dest.size());
  EXPECT_EQ(r.count, 8192u);  // not limited to the 4096-byte buffer
}

TEST(ChainedSource, MembersAreReadInOrderAndOnlyTheLastEndIsReported) {
  MemorySource empty("");
  MemorySource full("bytes");
  ChainedSource chain({&empty, &full});
  Error last;
  // Had the empty member's end been passed on, the loop would have stopped with nothing read.
  EXPECT_EQ(readAll(chain, 3, &last), "bytes");
  EXPECT_TRUE(last.isEof());

  MemorySource e1(""), e2("");
  ChainedSource exhausted({&e1, &e2});
  char c;
  ReadResult r = exhausted.read(&c, 1);
  EXPECT_EQ(r.count, 0u);
  EXPECT_TRUE(r.error.isEof());
}

TEST(ChainedSource, BytesThatComeWithTheEndOfAMemberAreKept) {
  ScriptedSource first({{"ab", Error::eof()}});
  MemorySource second("cd");
  ChainedSource chain({&first, &second});
  char buf[8];
  ReadResult r = chain.read(buf, 8);
  EXPECT_EQ(std::string(buf, r.count), "ab");
  // The first member's end is held back because another member follows; a caller that saw it would
  // stop before "cd".
  EXPECT_TRUE(r.error.ok());
  Error last;
  EXPECT_EQ(readAll(chain, 8, &last), "cd");
}

}  // namespace
}  // namespace strandel
