#include "convert/convert_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "convert/record_writer.h"
#include "support/captured_output.h"
#include "support/memory_source.h"

namespace strandel {
namespace {

struct Outcome {
  std::string records;
  std::string error;  // empty on success
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "records [" << o.records << "] error [" << o.error << "]";
}

Outcome convert(ByteSource& input) {
  CapturedOutput out;
  Error e = convertStream(input, out.writer());
  return {out.text(), std::string(e.text())};
}

Outcome convertWhole(const std::string& text) {
  MemorySource source(text);
  return convert(source);
}

struct Row {
  std::string input;
  std::string records;
  std::string error;
};

// Whole files: the records written and the result returned.
const std::vector<Row> kRows = {
    {"", "", ""},
    {" \t\n\xC2\xA0\xE3\x80\x80 ", "", ""},
    {"[]", "", ""},
    {"[ ]", "", ""},
    {"[1,2]", "1\n2\n", ""},
    {"[ 1 , 2 ]", "1\n2\n", ""},
    {"[[1,2],{\"a\":[3]}]", "[1,2]\n{\"a\":[3]}\n", ""},
    {"[1 2]", "1\n", "expected comma after array element"},
    {"[01]", "0\n", "expected comma after array element"},
    {"[1x]", "1\n", "expected comma after array element"},
    {"[{\"a\":1} {\"b\":2}]", "{\"a\":1}\n", "expected comma after array element"},
    {"[1,]", "1\n", "invalid character ']' looking for beginning of value"},
    {"[1,,2]", "1\n", "invalid character ',' looking for beginning of value"},
    {"[,1]", "", "invalid character ',' looking for beginning of value"},
    {"[1}", "1\n", "invalid character '}' after array element"},
    {"[}", "", "invalid character '}' looking for beginning of value"},
    {"[1,2", "1\n2\n", "EOF"},
    {"[1", "1\n", "EOF"},
    {"[", "", "EOF"},
    {"[1,", "1\n", "EOF"},
    {"[1, ", "1\n", "EOF"},
    {"[tru", "", "unexpected EOF"},
    {"[1,\"ab", "1\n", "unexpected EOF"},
    {"{\"a\":", "", "unexpected EOF"},
    {"{\"a\":1}{\"b\":2}", "{\"a\":1}\n{\"b\":2}\n", ""},
    {"{\"a\":1}\n{\"a\":2}\n", "{\"a\":1}\n{\"a\":2}\n", ""},
    {"{\"b\":1,\"a\":2}\n{\"b\":3,\"a\":4}\r\n{\"b\":5,\"a\":6}\v\f {\"b\":7,\"a\":8}\n",
     "{\"a\":2,\"b\":1}\n{\"a\":4,\"b\":3}\n{\"a\":6,\"b\":5}\n{\"a\":8,\"b\":7}\n", ""},
    {"{\"a\":1}\n\n{\"a\":2}\xC2\xA0{\"a\":3}\xE3\x80\x80\n{\"a\":4}",
     "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n{\"a\":4}\n", ""},
    {"{\"a\":1}\n{\"b\":1,\"b\":2}\n{\"a\":[3]}\n7\n{\"a\":4}\n",
     "{\"a\":1}\n{\"b\":2}\n{\"a\":[3]}\n7\n{\"a\":4}\n", ""},
    {"{\"a\":1}\n{\"a\":", "{\"a\":1}\n", "unexpected EOF"},
    {"{\"a\":1}\n{", "{\"a\":1}\n", "unexpected EOF"},
    {"{\"a\":1}\n{\"a\":x}", "{\"a\":1}\n", "invalid character 'x' looking for beginning of value"},
    {"{\"a\":1}\n}", "{\"a\":1}\n", "invalid character '}' looking for beginning of value"},
    {"{\"a\":1}\n{\"a\":2},{\"a\":3}", "{\"a\":1}\n{\"a\":2}\n",
     "invalid character ',' looking for beginning of value"},
    {"{\"a\":1}\n\x85{\"a\":2}", "{\"a\":1}\n",
     "invalid character '\\u0085' looking for beginning of value"},
    {"[1][2]", "1\n2\n", ""},
    {"[1],[2]", "1\n", "invalid character ',' looking for beginning of value"},
    {"01", "0\n1\n", ""},
    {"1 2", "1\n2\n", ""},
    {"42", "42\n", ""},
    {"truex", "true\n", "invalid character 'x' looking for beginning of value"},
    {"\"a\"b", "\"a\"\n", "invalid character 'b' looking for beginning of value"},
    {"{}x", "{}\n", "invalid character 'x' looking for beginning of value"},
    {"]", "", "invalid character ']' looking for beginning of value"},
    {"\xEF\xBB\xBF{}", "", "invalid character '\xC3\xAF' looking for beginning of value"},
    {"\xFF" "1", "", "invalid character '\xC3\xBF' looking for beginning of value"},
    {"\xC2\xA0[1]", "1\n", ""},
    {"\v{}", "{}\n", ""},
    {"[\xC2\xA0" "1]", "", "invalid character '\xC3\x82' looking for beginning of value"},
    {"[\v1]", "", "invalid character '\\v' looking for beginning of value"},
    {"{\"b\":2e999,\"a\":1e999}", "", "number 2e999 cannot be decoded into a double-precision number"},
    {"[1,1e999,2]", "1\n", "number 1e999 cannot be decoded into a double-precision number"},
};

TEST(ConvertStream, WholeFiles) {
  for (const Row& row : kRows) {
    EXPECT_EQ(convertWhole(row.input), (Outcome{row.records, row.error})) << row.input;
  }
}

// Objects inside a deep value that the quick lane takes whole count
// toward the nesting limit like any other container, as do the lane's own
// nested containers: the lane is offered an object only where all it may
// nest stays within the limit.
TEST(ConvertStream, NestingLimitCountsObjectsTheQuickLaneTakes) {
  auto objects = [](int count) {
    std::string opened;
    for (int i = 0; i < count; ++i) opened += "{\"a\":";
    return opened + "1" + std::string(count, '}');
  };
  auto within = [](int arrays, const std::string& inner) {
    return "{\"x\":" + std::string(arrays, '[') + inner + std::string(arrays, ']') + "}";
  };
  const std::string laneArrays = "{\"a\":" + std::string(7, '[') + "1" + std::string(7, ']') + "}";
  struct Case {
    std::string name;
    std::string input;
    std::string error;  // empty: the value is its own record
  } cases[] = {
      // 1 + 9991 + 9 = 10001 open containers.
      {"9991 arrays, 9 objects", within(9991, objects(9)), "invalid character '{' exceeded max depth"},
      // Exactly 10000.
      {"9991 arrays, 8 objects", within(9991, objects(8)), ""},
      {"9990 arrays, 9 objects", within(9990, objects(9)), ""},
      {"9992 arrays, 7 objects", within(9992, objects(7)), ""},
      // The lane's arrays: 1 + 9992 + 1 + 7 = 10001, and 10000.
      {"9992 arrays, an object of 7 arrays", within(9992, laneArrays),
       "invalid character '[' exceeded max depth"},
      {"9991 arrays, an object of 7 arrays", within(9991, laneArrays), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = convertWhole(c.input);
    EXPECT_EQ(o.error, c.error);
    // A truth value: the texts are 30 KB.
    EXPECT_TRUE(o.records == (c.error.empty() ? c.input + "\n" : ""));
  }
}

// JSON Lines of small records, some that the quick lane takes and some it
// leaves, over more bytes than one read brings: every record, in order.
TEST(ConvertStream, ManySmallRecordsAcrossReads) {
  const std::vector<std::string> gaps = {"\n", "\n", "\r\n", " ", "\n\n", ""};
  std::string input;
  std::string expected;
  for (int i = 0; i < 40000; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0:
        input += "{\"id\":" + n + ",\"ok\":true}";
        expected += "{\"id\":" + n + ",\"ok\":true}\n";
        break;
      case 1:
        input += "{\"ok\":false,\"id\":" + n + ",\"v\":\"k" + n + "\"}";
        expected += "{\"id\":" + n + ",\"ok\":false,\"v\":\"k" + n + "\"}\n";
        break;
      case 2:
        input += "{\"n\":" + n + ".5,\"id\":" + n + "}";
        expected += "{\"id\":" + n + ",\"n\":" + n + ".5}\n";
        break;
      default:
        input += "{\"b\":[" + n + "],\"a\":null}";
        expected += "{\"a\":null,\"b\":[" + n + "]}\n";
        break;
    }
    input += gaps[static_cast<size_t>(i) % gaps.size()];
  }
  ASSERT_GT(input.size(), 512u * 1024);
  EXPECT_EQ(convertWhole(input), (Outcome{expected, ""}));
}

// Hands out its bytes in chunks of random sizes (1 to 7), and can fail
// after a given number of bytes.
class ChunkedSource : public ByteSource {
 public:
  ChunkedSource(std::string bytes, uint32_t seed, size_t failAt = std::string::npos)
      : bytes_(std::move(bytes)), random_(seed), failAt_(failAt) {}
  ReadResult read(char* destination, size_t size) override {
    if (position_ == failAt_ && !failed_) {
      failed_ = true;
      return {0, Error::failure("read in: input/output error")};
    }
    if (position_ == bytes_.size()) return {0, Error::eof()};
    size_t n = std::min({size, bytes_.size() - position_,
                         static_cast<size_t>(std::uniform_int_distribution<int>(1, 7)(random_))});
    if (failAt_ > position_) n = std::min(n, failAt_ - position_);
    std::copy_n(bytes_.data() + position_, n, destination);
    position_ += n;
    return {n, Error()};
  }

 private:
  std::string bytes_;
  std::mt19937 random_;
  size_t failAt_;
  size_t position_ = 0;
  bool failed_ = false;
};

// Hands out the given pieces, one per read.
class PiecesSource : public ByteSource {
 public:
  explicit PiecesSource(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  ReadResult read(char* destination, size_t size) override {
    if (next_ == pieces_.size()) return {0, Error::eof()};
    const std::string& piece = pieces_[next_++];
    EXPECT_LE(piece.size(), size);
    std::copy_n(piece.data(), piece.size(), destination);
    return {piece.size(), Error()};
  }

 private:
  std::vector<std::string> pieces_;
  size_t next_ = 0;
};

// JSON Lines whose second read ends right after a line feed, where the
// buffer still holds the brace that the first, longer read put there: what
// follows is left to the next pass, which skips the white space outside
// ASCII that the third read begins with.
TEST(ConvertStream, AReadEndingAtALineFeedLeavesTheRestToTheNextPass) {
  PiecesSource source({"{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n", "{\"d\":4}\n{\"e\":5}\n",
                       "\xC2\xA0{\"f\":6}"});
  EXPECT_EQ(convert(source),
            (Outcome{"{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n{\"d\":4}\n{\"e\":5}\n{\"f\":6}\n", ""}));
}

TEST(ConvertStream, SmallChunksGiveTheSameRecordsAsOneRead) {
  std::vector<std::string> inputs;
  for (const Row& row : kRows) inputs.push_back(row.input);
  inputs.push_back("[{\"k\":\"\xE3\x80\x80 x\\u00e9\"}, [1.5e3, -0, true, null]]\xE3\x80\x80[]\n7 \"s\"");
  inputs.push_back("\xE2\x80\xA8{\"z\":1,\"a\":[{}]} \xC2\x85 {\"q\":\"<&>\"}\t12.5e-1");
  for (const std::string& input : inputs) {
    Outcome whole = convertWhole(input);
    for (uint32_t seed = 0; seed < 20; ++seed) {
      ChunkedSource chunked(input, seed);
      EXPECT_EQ(convert(chunked), whole) << input << " seed " << seed;
    }
  }
}

// Items longer than many reads (a string key or value, a number), cut by
// every read until their end arrives, are read on to their end before the
// value is parsed again: the same records and messages as from one read.
TEST(ConvertStream, ItemsLongerThanManyReads) {
  const std::string body(300000, 'x');
  const std::string escaped = body + "\\n\\u00e9\\ud83d\\ude00<" + body;
  const std::string record = body + "\\n\u00e9\xF0\x9F\x98\x80\\u003c" + body;
  const std::string zeros(300000, '0');
  struct LongRow {
    std::string input;
    std::string records;
    std::string error;
  };
  const std::vector<LongRow> rows = {
      {"[\"" + escaped + "\",1]", "\"" + record + "\"\n1\n", ""},
      {"{\"" + body + "\":[\"" + escaped + "\"]}", "{\"" + body + "\":[\"" + record + "\"]}\n", ""},
      {"[0." + zeros + "1e300000, -1" + zeros + "e-300000]", "0.1\n-1\n", ""},
      {"[2,\"" + body + "\n\"]", "2\n", "invalid character '\\n' in string literal"},
      {"[\"" + body + "\\x\"]", "", "invalid character 'x' in string escape code"},
      {"{\"a\":\"" + body, "", "unexpected EOF"},
  };
  for (const LongRow& row : rows) {
    const Outcome expected{row.records, row.error};
    EXPECT_EQ(convertWhole(row.input), expected) << row.input.substr(0, 20);
    for (uint32_t seed = 0; seed < 2; ++seed) {
      ChunkedSource chunked(row.input, seed);
      EXPECT_EQ(convert(chunked), expected) << row.input.substr(0, 20) << " seed " << seed;
    }
  }
}

TEST(ConvertStream, AReadFailureAtAnyPointKeepsTheRecordsBeforeIt) {
  const std::string input = "[{\"a\":1},22,\"s\"] {\"b\":[true]}\n\xC2\xA0" "33 [4]";
  const std::string all = convertWhole(input).records;
  for (size_t failAt = 0; failAt <= input.size(); ++failAt) {
    ChunkedSource chunked(input, static_cast<uint32_t>(failAt), failAt);
    Outcome got = convert(chunked);
    // The read error, unless the bytes before it already fail by themselves
    // (a character cut short by the failure is an ill-formed one).
    Outcome prefix = convertWhole(input.substr(0, failAt));
    EXPECT_TRUE(got.error == "read in: input/output error" || got.error == prefix.error)
        << failAt << ": " << got.error;
    // The records written are a prefix of the full output, of whole records,
    // and none of them needs a byte at or after the failure.
    EXPECT_EQ(all.compare(0, got.records.size(), got.records), 0) << failAt;
    EXPECT_TRUE(got.records.empty() || got.records.back() == '\n');
    EXPECT_EQ(prefix.records.substr(0, got.records.size()), got.records)
        << failAt;
  }
}

TEST(ConvertStream, AMillionTopLevelValuesAreReadThroughOneBoundedBuffer) {
  // Produces "7\n" a million times and notes where the reader asks for bytes:
  // every request must land in the same bounded window of memory, however
  // many passes the file takes.
  class Repeating : public ByteSource {
   public:
    ReadResult read(char* destination, size_t size) override {
      auto at = reinterpret_cast<uintptr_t>(destination);
      low_ = std::min(low_, at);
      high_ = std::max(high_, at + size);
      size_t n = 0;
      while (n + 2 <= size && left_ > 0) {
        destination[n++] = '7';
        destination[n++] = '\n';
        --left_;
      }
      return n > 0 ? ReadResult{n, Error()} : ReadResult{0, Error::eof()};
    }
    size_t left_ = 1000000;
    uintptr_t low_ = UINTPTR_MAX, high_ = 0;
  } source;
  int devNull = ::open("/dev/null", O_WRONLY);
  RecordWriter writer(devNull, "/dev/null");
  EXPECT_TRUE(convertStream(source, writer).ok());
  EXPECT_EQ(source.left_, 0u);
  EXPECT_LE(source.high_ - source.low_, 1u << 20);
  ::close(devNull);
}

}  // namespace
}  // namespace strandel
