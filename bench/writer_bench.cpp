// The writing of record texts from built values, and string escaping.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "inputs.h"
#include "json/string/string_escape.h"
#include "json/string/string_unescape.h"
#include "json/build/value_builder.h"
#include "json/build/value_parser.h"
#include "json/write/value_text.h"

namespace strandel::bench {
namespace {

// Documents built from `texts`, which must outlive them.
std::vector<std::unique_ptr<json::JsonDocument>> buildAll(const std::vector<std::string>& texts) {
  // Held by pointer, so a document keeps its address while the vector grows.
  std::vector<std::unique_ptr<json::JsonDocument>> docs;
  for (const std::string& text : texts) {
    docs.push_back(std::make_unique<json::JsonDocument>());
    // A failure drops the documents made so far but the loop goes on, so the result is shorter
    // than `texts`, not always empty: if the second of five fails, three are returned. Callers
    // must compare the sizes.
    if (!json::buildValue(text, *docs.back()).ok()) docs.clear();
  }
  return docs;
}

// Building happens before the timed loop, which then only writes. One writer and one buffer serve
// all documents.
void writeEach(benchmark::State& state, const std::vector<std::string>& texts) {
  const auto docs = buildAll(texts);
  if (docs.size() != texts.size()) {
    state.SkipWithError("a value failed to build");
    return;
  }
  json::ValueTextWriter writer;
  TextBuffer out;
  size_t written = 0;
  for (auto _ : state) {
    for (const auto& doc : docs) {
      // Without this the buffer would keep growing, and the size added below would count earlier
      // records again.
      out.clear();
      writer.write(out, doc->root());
      written += out.size();
      benchmark::DoNotOptimize(out.data());
    }
  }
  // These are output bytes, already summed over all iterations, so there is no multiplication by
  // the iteration count.
  state.SetBytesProcessed(static_cast<int64_t>(written));
}

void BM_WriteRecords(benchmark::State& state) {
  static const std::vector<std::string> records = makeRecords(2000);
  writeEach(state, records);
}
BENCHMARK(BM_WriteRecords);

void BM_WriteNumbers(benchmark::State& state) {
  const auto kind = static_cast<NumberKind>(state.range(0));
  const std::vector<std::string> array = {asArray(makeNumbers(20000, kind))};
  writeEach(state, array);
}
BENCHMARK(BM_WriteNumbers)
    ->ArgName("kind")
    ->Arg(static_cast<int>(NumberKind::SmallInteger))
    ->Arg(static_cast<int>(NumberKind::ShortDecimal))
    ->Arg(static_cast<int>(NumberKind::FullPrecision))
    ->Arg(static_cast<int>(NumberKind::Exponent));

// Escaping of unescaped string bytes: ASCII text with HTML characters,
// escapes and multi-byte characters mixed in.
void BM_QuotedString(benchmark::State& state) {
  std::vector<std::string> strings;
  for (const std::string& body : makeStringBodies(5000)) {
    // Unescaping needs its room in advance; the string is then cut to the size returned.
    std::string bytes(3 * body.size(), '\0');
    bytes.resize(json::unescapeString(body, bytes.data()));
    strings.push_back(std::move(bytes));
  }
  // A body has at most 22 words of up to 13 bytes and 21 spaces, 307 bytes in all, and unescaping
  // these words never lengthens them, so 4096 leaves plenty to spare.
  std::vector<char> out(json::quotedStringRoom(4096));
  size_t total = 0;
  for (auto _ : state) {
    for (const std::string& s : strings) {
      benchmark::DoNotOptimize(json::writeQuotedString(out.data(), s, s.data() + s.size()));
      // Counts the unescaped bytes read, not the longer quoted text.
      total += s.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_QuotedString);

}  // namespace
}  // namespace strandel::bench
