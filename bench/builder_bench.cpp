// The value builder: records one by one, arrays of numbers and strings, and
// the sorting of object members.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "inputs.h"
#include "json/build/value_builder.h"
#include "json/build/value_parser.h"

namespace strandel::bench {
namespace {

// One document takes every build, so its construction stays outside the timed loop and each
// buildValue call writes into a document that has already been used. Passing the word count to
// DoNotOptimize keeps the compiler from dropping the work.
void buildEach(benchmark::State& state, const std::vector<std::string>& texts) {
  json::JsonDocument doc;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      if (!json::buildValue(text, doc).ok()) state.SkipWithError("a value failed to build");
      benchmark::DoNotOptimize(doc.wordCount());
    }
  }
  // An iteration is one pass over the whole list, so the bytes of all texts count once per
  // iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * totalSize(texts)));
}

void BM_BuildRecords(benchmark::State& state) {
  // The library may call this function several times while it looks for a suitable iteration
  // count; the static makes the input only once.
  static const std::vector<std::string> records = makeRecords(2000);
  buildEach(state, records);
}
BENCHMARK(BM_BuildRecords);

void BM_BuildSmallRecords(benchmark::State& state) {
  static const std::vector<std::string> records = makeSmallRecords(20000);
  buildEach(state, records);
}
BENCHMARK(BM_BuildSmallRecords);

void BM_BuildNumbers(benchmark::State& state) {
  const auto kind = static_cast<NumberKind>(state.range(0));
  // Not static, because the text depends on the argument: a static would keep the first kind for
  // all later ones. The 20000 literals form a single text, so an iteration is one build.
  const std::vector<std::string> array = {asArray(makeNumbers(20000, kind))};
  buildEach(state, array);
}
BENCHMARK(BM_BuildNumbers)
    ->ArgName("kind")
    ->Arg(static_cast<int>(NumberKind::SmallInteger))
    ->Arg(static_cast<int>(NumberKind::ShortDecimal))
    ->Arg(static_cast<int>(NumberKind::FullPrecision))
    ->Arg(static_cast<int>(NumberKind::Exponent));

void BM_BuildStrings(benchmark::State& state) {
  static const std::vector<std::string> array = [] {
    std::vector<std::string> quoted;
    // The bodies already hold their JSON escapes, so adding quotation marks is enough to make
    // literals of them.
    for (const std::string& body : makeStringBodies(5000)) quoted.push_back('"' + body + '"');
    return std::vector<std::string>{asArray(quoted)};
  }();
  buildEach(state, array);
}
BENCHMARK(BM_BuildStrings);

// Objects of N members whose keys come in shuffled order; items are objects.
void BM_SortMembers(benchmark::State& state) {
  const auto members = static_cast<size_t>(state.range(0));
  std::mt19937_64 random(3);
  std::vector<std::string> objects;
  for (int i = 0; i < 200; ++i) {
    std::vector<std::string> keys;
    // 7919 and 1000 share no factor, so keys stay distinct for up to 1000 members: k = 0, 1, 2
    // give field_0, field_919, field_838. No duplicate key shortens an object.
    for (size_t k = 0; k < members; ++k) keys.push_back("field_" + std::to_string(k * 7919 % 1000));
    std::shuffle(keys.begin(), keys.end(), random);
    std::string text = "{";
    // Each value is the key's place after the shuffle, as in {"field_919":0,"field_0":1}.
    for (size_t k = 0; k < members; ++k)
      text += (k ? ",\"" : "\"") + keys[k] + "\":" + std::to_string(k);
    objects.push_back(text + "}");
  }
  buildEach(state, objects);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * objects.size()));
}
BENCHMARK(BM_SortMembers)->ArgName("members")->Arg(2)->Arg(8)->Arg(16)->Arg(64);

}  // namespace
}  // namespace strandel::bench
