// Whole conversions from memory to /dev/null: reading, scanning, building,
// writing, one write per record.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "support/memory_source.h"
#include "convert/convert_stream.h"
#include "inputs.h"
#include "convert/record_writer.h"

namespace strandel::bench {
namespace {

// Descriptor and writer serve all iterations, while each iteration makes a new source so that the
// conversion starts again at the first byte. Making the source is therefore part of the measured
// time.
void convertText(benchmark::State& state, const std::string& text) {
  int devNull = ::open("/dev/null", O_WRONLY);
  RecordWriter writer(devNull, "/dev/null");
  for (auto _ : state) {
    MemorySource source(text);
    if (!convertStream(source, writer).ok()) state.SkipWithError("the conversion failed");
  }
  // Throughput is in bytes of input text, not in bytes written.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  ::close(devNull);
}

// Ends every record with a line feed, the last one included, whereas asArray only puts separators
// between elements.
std::string asLines(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& record : records) text += record + "\n";
  return text;
}

void BM_ConvertRecordArray(benchmark::State& state) {
  static const std::string text = asArray(makeRecords(2000));
  convertText(state, text);
}
BENCHMARK(BM_ConvertRecordArray);

void BM_ConvertRecordLines(benchmark::State& state) {
  // The fixed seed gives the same records as in BM_ConvertRecordArray, so the two differ only in
  // how the records are framed.
  static const std::string text = asLines(makeRecords(2000));
  convertText(state, text);
}
BENCHMARK(BM_ConvertRecordLines);

void BM_ConvertSmallLines(benchmark::State& state) {
  static const std::string text = asLines(makeSmallRecords(20000));
  convertText(state, text);
}
BENCHMARK(BM_ConvertSmallLines);

}  // namespace
}  // namespace strandel::bench
