#include "json/keys/key_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/keys/key_order.h"

namespace strandel::json {
namespace {

// A text followed by more, so that the 16 bytes from its start lie in
// the text, as the parse asks before it looks a key up.
struct Padded {
  explicit Padded(std::string text) : bytes(std::move(text)) { bytes.append(16, '\xEE'); }
  const char* body() const { return bytes.data(); }
  std::string bytes;
};

// The size of the key matched at `text`, or kMissed.
constexpr size_t kMissed = SIZE_MAX;
size_t matchedSize(const KeyCache& cache, const Padded& text) {
  const KeyCache::Hit* hit = cache.match(text.body());
  return hit == nullptr ? kMissed : hit->size;
}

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
    size_t size;       // of the key matched, or kMissed
  };
  const std::vector<Row> rows = {
      {"name\":\"x\"", 4},
      {"name\":", 4},  // nothing after the colon counts
      {"name\" :1", kMissed},
      {"names\":1", kMissed},
      {"nam\":1", kMissed},
      {"nbme\":1", kMissed},
      {"Name\":1", kMissed},
      {"abcdefghijklmn\":[]", 14},
      {"abcdefghijklmo\":[]", kMissed},
      {"abcdefghijklmn\";[]", kMissed},
      {"\":0", 0},  // the empty key, held by every entry never written
  };
  for (const Row& row : rows) {
    const Padded text(row.text);
    const KeyCache::Hit* hit = cache.match(text.body());
    EXPECT_EQ(hit == nullptr ? kMissed : hit->size, row.size) << row.text;
    if (hit == nullptr) continue;
    if (row.size == 4) {
      EXPECT_EQ(hit->prefix, prefixOf("name"));
    } else if (row.size == 14) {
      EXPECT_EQ(hit->prefix, prefixOf("abcdefghijklmn"));
    }
  }
}

// Two keys of the same place are both kept (the second in the pair's other
// place); a third replaces the first, and the second stays.
TEST(KeyCache, TwoKeysInTheSamePlaceStayAndAThirdReplacesTheFirst) {
  KeyCache cache;
  // The same first three bytes, so the same place.
  const Padded first("abc\":1");
  const Padded second("abcd\":1");
  const Padded third("abcde\":1");
  cache.remember(first.body(), 3, prefixOf("abc"));
  cache.remember(second.body(), 4, prefixOf("abcd"));
  EXPECT_EQ(matchedSize(cache, first), 3u);
  EXPECT_EQ(matchedSize(cache, second), 4u);
  EXPECT_EQ(matchedSize(cache, third), kMissed);
  cache.remember(third.body(), 5, prefixOf("abcde"));
  EXPECT_EQ(matchedSize(cache, first), kMissed);
  EXPECT_EQ(matchedSize(cache, second), 4u);
  EXPECT_EQ(matchedSize(cache, third), 5u);
  const KeyCache::Hit* hit = cache.match(second.body());
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->prefix, prefixOf("abcd"));
}

}  // namespace
}  // namespace strandel::json
