// The syntax scanner over whole texts.
#include <benchmark/benchmark.h>

#include <string>

#include "inputs.h"
#include "json/grammar/syntax_scanner.h"

namespace strandel::bench {
namespace {

// Scans once before timing starts to make sure that the text ends in a Closed event, so the timed
// loop needs no check of its own.
void scanText(benchmark::State& state, const std::string& text) {
  json::SyntaxScanner scanner;
  size_t fed;
  if (scanner.scan(text.data(), text.size(), &fed) != json::ScanEvent::Closed) {
    state.SkipWithError("the input is not one array");
    return;
  }
  for (auto _ : state) {
    // The scan before has left the scanner at the end of a value; without the reset the next one
    // would not start afresh.
    scanner.reset();
    benchmark::DoNotOptimize(scanner.scan(text.data(), text.size(), &fed));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ScanRecords(benchmark::State& state) {
  static const std::string text = asArray(makeRecords(2000));
  scanText(state, text);
}
BENCHMARK(BM_ScanRecords);

void BM_ScanNumbers(benchmark::State& state) {
  // Full precision gives long runs of digits, so most of the text lies inside number tokens.
  static const std::string text = asArray(makeNumbers(20000, NumberKind::FullPrecision));
  scanText(state, text);
}
BENCHMARK(BM_ScanNumbers);

void BM_ScanStrings(benchmark::State& state) {
  static const std::string text = [] {
    // Quoted bodies bring escapes and multi-byte characters into the scan.
    std::vector<std::string> quoted;
    for (const std::string& body : makeStringBodies(5000)) quoted.push_back('"' + body + '"');
    return asArray(quoted);
  }();
  scanText(state, text);
}
BENCHMARK(BM_ScanStrings);

}  // namespace
}  // namespace strandel::bench
