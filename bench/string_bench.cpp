// String literals to record text: unescaping into a document then escaping
// on output, against transcoding in one pass. The bodies are read where they
// stand in one text, as the parser meets them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "json/simd/cpu_features.h"
#include "inputs.h"
#include "json/string/string_escape.h"
#include "json/string/string_transcode.h"
#include "json/string/string_unescape.h"

namespace strandel::bench {
namespace {

struct Literals {
  std::string text;            // the literals as one array
  std::vector<size_t> bodies;  // where each body starts in it
  size_t bodyBytes = 0;        // up to their closing quotation marks
};

const Literals& longLiterals() {
  static const Literals literals = [] {
    Literals made;
    const std::vector<std::string> elements = makeLongStringLiterals(3000);
    made.text = asArray(elements);
    size_t at = 0;
    for (const std::string& element : elements) {
      at = made.text.find(element, at);
      made.bodies.push_back(at + 1);
      made.bodyBytes += element.size() - 2;
      at += element.size();
    }
    return made;
  }();
  return literals;
}

void BM_UnescapeThenQuote(benchmark::State& state) {
  const Literals& literals = longLiterals();
  const char* const end = literals.text.data() + literals.text.size();
  std::vector<char> bytes(3 * literals.text.size());
  std::vector<char> out(json::quotedStringRoom(bytes.size()));
  for (auto _ : state) {
    for (size_t body : literals.bodies) {
      const char* close;
      const size_t size =
          json::unescapeStringUntilQuote(literals.text.data() + body, end, bytes.data(), &close);
      benchmark::DoNotOptimize(json::writeQuotedString(
          out.data(), std::string_view(bytes.data(), size), bytes.data() + bytes.size()));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * literals.bodyBytes));
  state.counters["bodies"] = static_cast<double>(literals.bodies.size());
  state.counters["body_bytes"] = static_cast<double>(literals.bodyBytes);
}
BENCHMARK(BM_UnescapeThenQuote);

// With the loop of each level (0 portable, 1 SSE2, 2 AVX2), or of the best
// one the CPU has when it lacks that one.
void BM_TranscodeString(benchmark::State& state) {
  const Literals& literals = longLiterals();
  const char* const end = literals.text.data() + literals.text.size();
  std::vector<char> out(json::transcodedStringRoom(literals.text.size()));
  const auto level = static_cast<cpu::SimdLevel>(state.range(0));
  for (auto _ : state) {
    for (size_t body : literals.bodies) {
      const char* close;
      benchmark::DoNotOptimize(json::transcodeStringUntilQuote(literals.text.data() + body, end,
                                                               out.data(), &close, level));
    }
  }
  state.counters["level"] = static_cast<double>(cpu::usableSimdLevel(level));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * literals.bodyBytes));
  state.counters["bodies"] = static_cast<double>(literals.bodies.size());
  state.counters["body_bytes"] = static_cast<double>(literals.bodyBytes);
}
BENCHMARK(BM_TranscodeString)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace strandel::bench
