// Number literals to doubles and doubles to their shortest text.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

#include "inputs.h"
#include "json/number_text.h"
#include "json/value_builder.h"

namespace strandel::bench {
namespace {

void BM_ParseNumber(benchmark::State& state) {
  const auto numbers = makeNumbers(10000, static_cast<NumberKind>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& text : numbers) {
      double value;
      benchmark::DoNotOptimize(json::parseNumber(text, &value));
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * numbers.size()));
}

template <size_t (*format)(double, char*)>
void formatEach(benchmark::State& state) {
  std::vector<double> values;
  for (const std::string& text : makeNumbers(10000, static_cast<NumberKind>(state.range(0)))) {
    values.push_back(std::stod(text));
  }
  char buffer[json::kNumberTextCapacity];
  for (auto _ : state) {
    for (double value : values) benchmark::DoNotOptimize(format(value, buffer));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

void BM_FormatNumber(benchmark::State& state) { formatEach<json::formatNumber>(state); }

// The standard library's shortest digits, without the layout, for
// comparison.
size_t toCharsShortest(double value, char* buffer) {
  return static_cast<size_t>(std::to_chars(buffer, buffer + json::kNumberTextCapacity, value).ptr -
                             buffer);
}

void BM_ToCharsShortest(benchmark::State& state) { formatEach<toCharsShortest>(state); }

#define STRANDEL_NUMBER_KINDS(bench)                     \
  BENCHMARK(bench)                                       \
      ->ArgName("kind")                                  \
      ->Arg(static_cast<int>(NumberKind::SmallInteger))  \
      ->Arg(static_cast<int>(NumberKind::ShortDecimal))  \
      ->Arg(static_cast<int>(NumberKind::FullPrecision)) \
      ->Arg(static_cast<int>(NumberKind::Exponent))

STRANDEL_NUMBER_KINDS(BM_ParseNumber);
STRANDEL_NUMBER_KINDS(BM_FormatNumber);
STRANDEL_NUMBER_KINDS(BM_ToCharsShortest);

}  // namespace
}  // namespace strandel::bench
