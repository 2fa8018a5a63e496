// String bodies in one pass against the two steps they stand for: on any
// bytes, transcoding stops where unescaping stops, and when it finds the
// closing quotation mark writes exactly what writing the unescaped bytes
// as a quoted string writes. The body starts at each of the first bytes,
// so that it meets the blocks at every offset, and is transcoded with the
// loop of each level the CPU has: portable, SSE2 and AVX2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "json/simd/cpu_features.h"
#include "json/string/string_escape.h"
#include "json/string/string_transcode.h"
#include "json/string/string_unescape.h"

using namespace strandel::json;

namespace {

void check(const char* body, const char* end, strandel::cpu::SimdLevel level) {
  const auto size = static_cast<size_t>(end - body);
  std::vector<char> bytes(3 * size + 1);
  const char* unescapedClose = nullptr;
  const size_t unescaped = unescapeStringUntilQuote(body, end, bytes.data(), &unescapedClose);
  // Exactly the room promised, so that the sanitizer sees a store past it.
  std::vector<char> out(transcodedStringRoom(size));
  const char* close = reinterpret_cast<const char*>(1);
  const size_t written = transcodeStringUntilQuote(body, end, out.data(), &close, level);
  if (close != unescapedClose || written > out.size()) std::abort();
  if (close == nullptr || close == end) return;
  std::vector<char> quoted(quotedStringRoom(unescaped));
  const char* quotedEnd = writeQuotedString(
      quoted.data(), std::string_view(bytes.data(), unescaped), bytes.data() + unescaped);
  if (std::string_view(out.data(), written) !=
      std::string_view(quoted.data(), static_cast<size_t>(quotedEnd - quoted.data()))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  using strandel::cpu::SimdLevel;
  for (SimdLevel level : {SimdLevel::kScalar, SimdLevel::kSse2, SimdLevel::kAvx2}) {
    if (strandel::cpu::usableSimdLevel(level) != level) continue;
    for (size_t from = 0; from <= size && from < 33; ++from) check(text + from, text + size, level);
  }
  return 0;
}
