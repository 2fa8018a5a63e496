// Ordering object members by their keys: ranking small objects by counting,
// sorting large ones, and the exact look at keys whose prefixes are equal.
#include "json/keys/key_order.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "json/simd/block.h"

namespace strandel::json {

namespace {

// Ranks by 32 bits of the prefixes, the window from bit 63 - `shift` down.
// Each rank is the count of smaller windows, which takes no branch on the
// keys, where a sort's comparisons are guesses that the processor often
// gets wrong. False when two windows are equal.
[[gnu::always_inline]] inline bool rankByWindow(const KeyRecord* records, size_t n, int shift,
                                                uint8_t* order,
                                                [[maybe_unused]] cpu::SimdLevel level) {
  // Signed lanes compare like unsigned ones once the top bit is flipped; the
  // padding, up to a whole block of any level, is the largest value, never
  // smaller than a window.
  alignas(32) int32_t window[kRankedKeys + 8];
  size_t i = 0;
#if defined(STRANDEL_SSE2_PATHS)
  if (shift == 0 && level != cpu::SimdLevel::kScalar) {
    // The high halves of four prefixes at a time: each record is its
    // prefix's low and high half, then its start's.
    static_assert(sizeof(KeyRecord) == 16 && std::endian::native == std::endian::little);
    for (; i + 4 <= n; i += 4) simd::sse2::flippedHighWords(records + i, window + i);
  }
#endif
  for (; i < n; ++i) {
    window[i] =
        static_cast<int32_t>(static_cast<uint32_t>(records[i].prefix << shift >> 32) ^ 0x80000000u);
  }
  for (size_t i = 0; i < 8; ++i) window[n + i] = INT32_MAX;  // the rest of the last block
  alignas(32) int32_t below[kRankedKeys];
  // The sum of the counts, and how many lanes it covers: distinct windows
  // count 0 to n - 1 below them, once each, and every lane of padding
  // counts n. Equal windows count less, as would a window as large as the
  // padding, which is then ranked the slow way.
  int32_t sum = 0;
  size_t lanes = n;
#if defined(STRANDEL_AVX2_PATHS)
  if (level == cpu::SimdLevel::kAvx2) {
    // Every block it loads is written above, padding included; GCC cannot
    // see that through the call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    sum = simd::avx2::countBelow(window, n, below);
    lanes = (n + 7) / 8 * 8;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  } else
#endif
#if defined(STRANDEL_SSE2_PATHS)
  if (level == cpu::SimdLevel::kSse2) {
    sum = simd::sse2::countBelow(window, n, below);
    lanes = (n + 3) / 4 * 4;
  } else
#endif
  {
    for (size_t i = 0; i < n; ++i) {
      below[i] = 0;
      for (size_t j = 0; j < n; ++j) below[i] += window[j] < window[i];
      sum += below[i];
    }
  }
  if (static_cast<size_t>(sum) != n * (n - 1) / 2 + (lanes - n) * n) return false;
  // Four places a round: one test of the count for four stores.
  size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    order[below[k]] = static_cast<uint8_t>(k);
    order[below[k + 1]] = static_cast<uint8_t>(k + 1);
    order[below[k + 2]] = static_cast<uint8_t>(k + 2);
    order[below[k + 3]] = static_cast<uint8_t>(k + 3);
  }
  for (; k < n; ++k) order[below[k]] = static_cast<uint8_t>(k);
  return true;
}

// Whether the member at `a` comes before the one at `b`: by key bytes, and
// of equal keys the earlier one in the text first.
bool keyBefore(std::string_view aKey, uint64_t a, std::string_view bKey, uint64_t b) {
  const int c = aKey.compare(bKey);
  return c != 0 ? c < 0 : a < b;
}

// Appends to `order` the records of a run with equal prefixes, in key
// order and only the last of equal keys; returns how many.
size_t resolveRun(const KeyRecord* records, const uint8_t* run, size_t m, uint8_t* order,
                  KeySource keys) {
  struct Entry {
    std::string_view key;
    uint64_t start;
    uint8_t index;
  };
  Entry entries[kRankedKeys];
  for (size_t k = 0; k < m; ++k) {
    const uint64_t start = records[run[k]].start;
    const Entry e{keys(start), start, run[k]};
    size_t j = k;
    for (; j > 0 && keyBefore(e.key, e.start, entries[j - 1].key, entries[j - 1].start); --j) {
      entries[j] = entries[j - 1];
    }
    entries[j] = e;
  }
  size_t kept = 0;
  for (size_t k = 0; k < m; ++k) {
    if (k + 1 < m && entries[k].key == entries[k + 1].key) continue;  // a later one wins
    order[kept++] = entries[k].index;
  }
  return kept;
}

// Ranks by whole prefixes, equal ones in record order, then orders each run
// of equal prefixes by the bytes of its keys.
size_t rankByPrefix(const KeyRecord* records, size_t n, uint8_t* order, KeySource keys) {
  uint8_t byPrefix[kRankedKeys] = {};  // a place never set shows as a wrong order, not as chance
  for (size_t i = 0; i < n; ++i) {
    const uint64_t prefix = records[i].prefix;
    size_t rank = 0;
    for (size_t j = 0; j < i; ++j) rank += records[j].prefix <= prefix;
    for (size_t j = i + 1; j < n; ++j) rank += records[j].prefix < prefix;
    byPrefix[rank] = static_cast<uint8_t>(i);
  }
  size_t kept = 0;
  for (size_t a = 0; a < n;) {
    const uint64_t prefix = records[byPrefix[a]].prefix;
    size_t b = a + 1;
    while (b < n && records[byPrefix[b]].prefix == prefix) ++b;
    if (b == a + 1) {
      order[kept++] = byPrefix[a];
    } else {
      kept += resolveRun(records, byPrefix + a, b - a, order + kept, keys);
    }
    a = b;
  }
  return kept;
}

[[gnu::always_inline]] inline size_t rankKeysAt(const KeyRecord* records, size_t n,
                                                uint8_t* order, KeySource keys,
                                                cpu::SimdLevel level) {
  // A few keys come here once rankFew found two prefixes equal.
  if (n <= kFewKeys) return rankByPrefix(records, n, order, keys);
  // Distinct windows are distinct keys. Keys mostly differ in their first
  // four bytes; when they do not, the window starts after the leading bits
  // that all prefixes share.
  if (rankByWindow(records, n, 0, order, level)) return n;
  uint64_t differ = 0;
  for (size_t i = 1; i < n; ++i) differ |= records[i].prefix ^ records[0].prefix;
  const int shift = differ == 0 ? 0 : std::countl_zero(differ);
  if (shift > 0 && rankByWindow(records, n, shift, order, level)) return n;
  return rankByPrefix(records, n, order, keys);
}

}  // namespace

size_t rankManyKeys(const KeyRecord* records, size_t n, uint8_t* order, KeySource keys) {
  return rankKeysAt(records, n, order, keys, cpu::supportedSimdLevel());
}

size_t rankKeys(const KeyRecord* records, size_t n, uint8_t* order, KeySource keys,
                cpu::SimdLevel level) {
  if (n <= kFewKeys && rankFew(records, n, order)) return n;
  return rankKeysAt(records, n, order, keys, cpu::usableSimdLevel(level));
}

size_t sortKeys(KeyRecord* records, size_t n, KeySource keys) {
  std::sort(records, records + n, [keys](const KeyRecord& a, const KeyRecord& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return keyBefore(keys(a.start), a.start, keys(b.start), b.start);
  });
  // Walking down from the end, each record is compared with the one kept
  // last, which is the next one or equal to it: of equal keys the last wins.
  KeyRecord* const end = records + n;
  KeyRecord* kept = end;
  for (size_t k = n; k-- > 0;) {
    const KeyRecord r = records[k];
    if (kept != end && r.prefix == kept->prefix && keys(r.start) == keys(kept->start)) continue;
    *--kept = r;
  }
  return static_cast<size_t>(end - kept);
}

}  // namespace strandel::json
