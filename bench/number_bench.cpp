// Number literals to doubles and doubles to their shortest text.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

#include "inputs.h"
#include "json/number/number_text.h"
#include "json/number/number_token.h"
#include "json/number/parse_number.h"

namespace strandel::bench {
namespace {

// Each literal followed by a comma and bytes that can be loaded, as in
// the builder's text, read as the value parser reads it: its token, then
// its value from the token.
void BM_ReadNumber(benchmark::State& state) {
  const auto numbers = makeNumbers(10000, static_cast<NumberKind>(state.range(0)));
  std::vector<std::string> texts;
  for (const std::string& number : numbers) texts.push_back(number + "," + std::string(64, ' '));
  for (auto _ : state) {
    for (const std::string& text : texts) {
      const char* p = text.data();
      const char* end = p + text.size();
      benchmark::DoNotOptimize(json::readNumber(p, json::scanNumberToken(p, end, end), end));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * numbers.size()));
}

// The same literals as BM_ReadNumber, only told apart: where each ends,
// whether it is well formed and whether it is its own output text. As in a
// value, more text follows each.
void BM_ScanNumberToken(benchmark::State& state) {
  const auto numbers = makeNumbers(10000, static_cast<NumberKind>(state.range(0)));
  std::vector<std::string> texts;
  for (const std::string& number : numbers) texts.push_back(number + "," + std::string(64, ' '));
  for (auto _ : state) {
    for (const std::string& text : texts) {
      benchmark::DoNotOptimize(
          json::scanNumberToken(text.data(), text.data() + text.size(), text.data() + text.size()));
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

STRANDEL_NUMBER_KINDS(BM_ReadNumber);
STRANDEL_NUMBER_KINDS(BM_ScanNumberToken);
STRANDEL_NUMBER_KINDS(BM_FormatNumber);
STRANDEL_NUMBER_KINDS(BM_ToCharsShortest);

}  // namespace
}  // namespace strandel::bench
