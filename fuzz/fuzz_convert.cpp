// The whole conversion of one file, read once in one piece and once through
// a source that hands out chunks whose sizes come from the input: the same
// records and the same result.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "support/memory_source.h"
#include "convert/convert_stream.h"
#include "convert/record_writer.h"

using namespace strandel;

namespace {

class ChunkedSource : public ByteSource {
 public:
  ChunkedSource(std::string_view bytes, std::string_view sizes) : bytes_(bytes), sizes_(sizes) {}
  ReadResult read(char* destination, size_t size) override {
    if (position_ == bytes_.size()) return {0, Error::eof()};
    size_t chunk = sizes_.empty() ? 1 : static_cast<unsigned char>(sizes_[next_++ % sizes_.size()]);
    size_t n = std::min({size, bytes_.size() - position_, chunk % 16 + 1});
    std::memcpy(destination, bytes_.data() + position_, n);
    position_ += n;
    return {n, Error()};
  }

 private:
  std::string_view bytes_;
  std::string_view sizes_;
  size_t position_ = 0;
  size_t next_ = 0;
};

struct Outcome {
  std::string records;
  std::string error;
};

Outcome convert(ByteSource& input) {
  static int fd = ::memfd_create("records", 0);
  ::ftruncate(fd, 0);
  ::lseek(fd, 0, SEEK_SET);
  RecordWriter writer(fd, "records");
  Error e = convertStream(input, writer);
  Outcome out{std::string(), std::string(e.text())};
  off_t size = ::lseek(fd, 0, SEEK_CUR);
  out.records.resize(static_cast<size_t>(size));
  if (size > 0 && ::pread(fd, out.records.data(), out.records.size(), 0) != size) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte says how many of the following bytes are chunk sizes.
  std::string_view all(reinterpret_cast<const char*>(data), size);
  if (all.empty()) return 0;
  size_t sizeCount = std::min<size_t>(static_cast<unsigned char>(all[0]) % 8, all.size() - 1);
  std::string_view sizes = all.substr(1, sizeCount);
  std::string_view text = all.substr(1 + sizeCount);

  MemorySource whole(text);
  Outcome a = convert(whole);
  ChunkedSource chunked(text, sizes);
  Outcome b = convert(chunked);
  if (a.records != b.records || a.error != b.error) std::abort();
  if (!a.records.empty() && a.records.back() != '\n') std::abort();
  return 0;
}
