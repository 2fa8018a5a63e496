#include "json/key_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/key_order.h"

namespace strandel::json {
namespace {

// A text padded so that 16 bytes can be loaded from any of its places.
struct Padded {
  explicit Padded(std::string text) : bytes(std::move(text)) { bytes.append(16, '\xEE'); }
  const char* body() const { return bytes.data(); }
  const char* end() const { return bytes.data() + bytes.size() - 16; }
  // The text taken to end after its first `size` bytes, the rest still there.
  const char* endAfter(size_t size) const { return bytes.data() + size; }
  std::string bytes;
};

uint64_t prefixOf(const std::string& key) {
  return keyPrefix(key.data(), key.size(), key.data() + key.size());
}

// After "name" and the fourteen-byte "abcdefghijklmn" are kept, each text
// after an opening quotation mark is matched, or not, by hand.
TEST(KeyCache, MatchesAKeptKeyOnlyWithItsQuotationMarkAndColon) {
  KeyCache cache;
  const std::string kept[] = {"name", "abcdefghijklmn"};
  for (const std::string& key : kept) {
    const Padded text(key + "\":1");
    cache.remember(text.body(), key.size(), prefixOf(key));
  }
  struct Row {
    const char* text;  // after the opening quotation mark
    size_t size;       // of the key matched, or kMiss
  };
  const std::vector<Row> rows = {
      {"name\":\"x\"", 4},
      {"name\":", 4},  // the colon is the last byte of the text
      {"name\" :1", KeyCache::kMiss},
      {"names\":1", KeyCache::kMiss},
      {"nam\":1", KeyCache::kMiss},
      {"nbme\":1", KeyCache::kMiss},
      {"Name\":1", KeyCache::kMiss},
      {"abcdefghijklmn\":[]", 14},
      {"abcdefghijklmo\":[]", KeyCache::kMiss},
      {"abcdefghijklmn\";[]", KeyCache::kMiss},
      {"\":0", 0},  // the empty key, held by every entry never written
  };
  for (const Row& row : rows) {
    const Padded text(row.text);
    const KeyCache::Hit hit = cache.match(text.body(), text.end());
    EXPECT_EQ(hit.size, row.size) << row.text;
    if (hit.size == 4) {
      EXPECT_EQ(hit.prefix, prefixOf("name"));
    } else if (hit.size == 14) {
      EXPECT_EQ(hit.prefix, prefixOf("abcdefghijklmn"));
    }
  }
  // The bytes are there, but the text ends before the colon, or before the
  // closing quotation mark.
  const Padded cut("name\":1");
  EXPECT_EQ(cache.match(cut.body(), cut.endAfter(5)).size, KeyCache::kMiss);
  EXPECT_EQ(cache.match(cut.body(), cut.endAfter(4)).size, KeyCache::kMiss);
  EXPECT_EQ(cache.match(cut.body(), cut.endAfter(6)).size, 4u);
}

// A key kept later in the same place replaces the one before it.
TEST(KeyCache, AKeyInTheSamePlaceReplacesTheOneBefore) {
  KeyCache cache;
  const Padded first("abc\":1");
  cache.remember(first.body(), 3, prefixOf("abc"));
  // Same first three bytes, so the same place.
  const Padded second("abcd\":1");
  cache.remember(second.body(), 4, prefixOf("abcd"));
  EXPECT_EQ(cache.match(first.body(), first.end()).size, KeyCache::kMiss);
  EXPECT_EQ(cache.match(second.body(), second.end()).size, 4u);
}

}  // namespace
}  // namespace strandel::json
