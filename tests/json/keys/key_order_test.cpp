#include "json/keys/key_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "json/build/document.h"
#include "json/build/value_builder.h"
#include "support/add_string.h"
#include "support/value_view.h"

namespace strandel::json {
namespace {

std::string_view keyOf(const void* keys, uint64_t place) {
  return (*static_cast<const std::vector<std::string>*>(keys))[place];
}

// The members written, in order, as key@place with bytes outside printable
// ASCII as \xNN, for keys given in text order; the records are handed over
// in text order or, as the builder does, in reverse.
std::string written(const std::vector<std::string>& keys, bool ranked, bool reversed,
                    cpu::SimdLevel level = cpu::SimdLevel::kAvx2) {
  std::vector<KeyRecord> records;
  for (size_t place = 0; place < keys.size(); ++place) {
    const std::string& k = keys[place];
    records.push_back({keyPrefix(k.data(), k.size(), k.data() + k.size()), place});
  }
  if (reversed) std::reverse(records.begin(), records.end());
  std::vector<uint64_t> places;
  const KeySource source{&keyOf, &keys};
  if (ranked) {
    // Filled with an index no record has, so a place the ranking leaves
    // unset shows.
    uint8_t order[kRankedKeys];
    std::fill(std::begin(order), std::end(order), uint8_t{0xFF});
    const size_t count = rankKeys(records.data(), records.size(), order, source, level);
    for (size_t k = 0; k < count; ++k) {
      if (order[k] >= records.size()) return "a place left unset";
      places.push_back(records[order[k]].start);
    }
  } else {
    const size_t count = sortKeys(records.data(), records.size(), source);
    for (size_t k = records.size() - count; k < records.size(); ++k) {
      places.push_back(records[k].start);
    }
  }
  std::string out;
  for (const uint64_t place : places) {
    if (!out.empty()) out += ' ';
    for (const unsigned char c : keys[place]) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += c > 0x20 && c < 0x7F && c != '\\' ? std::string(1, static_cast<char>(c)) : hex;
    }
    out += '@' + std::to_string(place);
  }
  return out;
}

// Keys that differ in their first bytes, after a common start, only past
// their first eight bytes, or not at all; keys that are prefixes of
// others, empty, or hold bytes from 0x80 up: ranking and sorting write the
// members alike, whichever order the records come in.
TEST(KeyOrder, RankingAndSortingWriteTheLastOfEqualKeysInByteOrder) {
  struct Case {
    std::vector<std::string> keys;  // in text order
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"a"}, "a@0"},
      {{""}, "@0"},
      {{"b", "a"}, "a@1 b@0"},
      {{"a", "b"}, "a@0 b@1"},
      {{"a", "a"}, "a@1"},
      {{"", "x", ""}, "@2 x@1"},
      {{"k", "j", "k"}, "j@1 k@2"},
      {{"abc", "ab", "abcd", "a", ""}, "@4 a@3 ab@1 abc@0 abcd@2"},
      {{"abcdefghZ", "abcdefghA", "abcdefgh", "abcdefg"},
       "abcdefg@3 abcdefgh@2 abcdefghA@1 abcdefghZ@0"},
      {{"created_by", "id", "created_at", "created_by"}, "created_at@2 created_by@3 id@1"},
      {{"prefix__long", "prefix__long", "prefix__lonG"}, "prefix__lonG@2 prefix__long@1"},
      {{"user_name", "user_id", "user_age", "user"}, "user@3 user_age@2 user_id@1 user_name@0"},
      {{"aaaa2", "aaaa1", "baaa"}, "aaaa1@1 aaaa2@0 baaa@2"},
      {{std::string("a\0b", 3), std::string("a\0a", 3), "a", std::string("a\0", 2)},
       "a@2 a\\x00@3 a\\x00a@1 a\\x00b@0"},
      {{"\xC3\xA9", "z", "\x7F", "\xFF", "\x80"}, "z@1 \\x7F@2 \\x80@4 \\xC3\\xA9@0 \\xFF@3"},
      {{"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\xFF\xFF\xFF\xFF", "\xFF"},
       "\\xFF@2 \\xFF\\xFF\\xFF\\xFF@1 \\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF@0"},
      {{"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "a", "s", "d", "f", "g", "h"},
       "a@10 d@12 e@2 f@13 g@14 h@15 i@7 o@8 p@9 q@0 r@3 s@11 t@4 u@6 w@1 y@5"},
      {{"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "a", "s", "d", "f", "g", "h", "j"},
       "a@10 d@12 e@2 f@13 g@14 h@15 i@7 j@16 o@8 p@9 q@0 r@3 s@11 t@4 u@6 w@1 y@5"},
      {{"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "a", "s", "d", "f", "g", "h",
        "j", "k", "l", "z", "x", "c", "v", "b", "n", "m", "5", "3", "1", "6", "2", "4"},
       "1@28 2@30 3@27 4@31 5@26 6@29 a@10 b@23 c@21 d@12 e@2 f@13 g@14 h@15 i@7 j@16 k@17 "
       "l@18 m@25 n@24 o@8 p@9 q@0 r@3 s@11 t@4 u@6 v@22 w@1 x@20 y@5 z@19"},
      {{"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "a", "s", "d", "f", "g", "h", "j",
        "k", "l", "z", "x", "c", "v", "b", "n", "m", "5", "3", "1", "6", "2", "4", "0"},
       "0@32 1@28 2@30 3@27 4@31 5@26 6@29 a@10 b@23 c@21 d@12 e@2 f@13 g@14 h@15 i@7 j@16 "
       "k@17 l@18 m@25 n@24 o@8 p@9 q@0 r@3 s@11 t@4 u@6 v@22 w@1 x@20 y@5 z@19"},
      {{"prefix__c", "prefix__a", "prefix__b", "prefix__a", "prefix__",  "prefix__c", "prefix__b",
        "prefix__",  "prefix__a", "prefix__d", "prefix__c", "prefix__b", "prefix__a", "prefix__e",
        "prefix__",  "prefix__b", "prefix__c", "prefix__d", "prefix__a", "prefix__b", "prefix__c",
        "prefix__d", "prefix__e", "prefix__a", "prefix__b", "prefix__c", "prefix__",  "prefix__d",
        "prefix__e", "prefix__a", "prefix__b", "prefix__c", "prefix__d", "prefix__e"},
       "prefix__@26 prefix__a@29 prefix__b@30 prefix__c@31 prefix__d@32 prefix__e@33"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    for (const bool reversed : {false, true}) {
      EXPECT_EQ(written(c.keys, false, reversed), c.expected) << "sorted, reversed " << reversed;
      if (c.keys.size() > kRankedKeys) continue;
      // Ranked with the vector instructions of each level the CPU has.
      for (const auto level : {cpu::SimdLevel::kScalar, cpu::SimdLevel::kSse2, cpu::SimdLevel::kAvx2}) {
        if (cpu::usableSimdLevel(level) != level) continue;
        EXPECT_EQ(written(c.keys, true, reversed, level), c.expected)
            << "ranked, reversed " << reversed << ", level " << static_cast<int>(level);
      }
    }
  }
}

// A thousand keys in reverse order, one of them twice, all with the same
// first eight bytes or all different there.
TEST(KeyOrder, AThousandKeysAreSortedAndTheLastOfEqualKeysKept) {
  for (const std::string start : {"", "prefix__"}) {
    std::vector<std::string> keys;
    char key[16];
    for (int i = 999; i >= 0; --i) {
      std::snprintf(key, sizeof key, "k%03d", i);
      keys.push_back(start + key);
    }
    keys.push_back(start + "k500");  // place 1000; the k500 at place 499 loses
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
      std::snprintf(key, sizeof key, "k%03d@%d", i, i == 500 ? 1000 : 999 - i);
      expected += (i == 0 ? "" : " ") + start + key;
    }
    EXPECT_EQ(written(keys, false, false), expected);
    EXPECT_EQ(written(keys, false, true), expected);
  }
}

// The built object's members are those of `expected`, in key order.
void expectMembers(const JsonDocument& doc, const std::map<std::string, int>& expected) {
  ValueView root = doc.root();
  ASSERT_EQ(root.size(), expected.size());
  size_t i = 0;
  for (const auto& [key, value] : expected) {
    ASSERT_EQ(root.memberKey(i), key);
    ASSERT_EQ(root.memberValue(i).number(), value);
    ++i;
  }
}

TEST(ValueBuilder, ObjectMembersAreSortedByKeyBytesAndTheLastDuplicateWins) {
  JsonDocument doc;
  ValueBuilder b(doc);
  b.beginObject();
  const char* keys[] = {"b", "a", "\xC3\xA9", "B", "a", ""};
  for (int i = 0; i < 6; ++i) {
    addKey(b, keys[i]);
    b.number(i);
  }
  b.endObject();
  ValueView root = doc.root();
  ASSERT_EQ(root.kind(), JsonKind::Object);
  ASSERT_EQ(root.size(), 5u);
  std::string order;
  for (size_t i = 0; i < root.size(); ++i) order.append("[").append(root.memberKey(i)).append("]");
  EXPECT_EQ(order, "[][B][a][b][\xC3\xA9]");
  ValueView a(nullptr, 0);
  ASSERT_TRUE(root.find("a", &a));
  EXPECT_EQ(a.number(), 4);
}

// Keys that share their first eight bytes, differ only after a zero byte,
// or are prefixes of each other, in objects small enough for insertion
// sorting and larger, with duplicates: the order is that of byte strings
// and the last duplicate wins, as a map gives them.
TEST(ValueBuilder, MembersSortLikeByteStringsWhateverTheirPrefixes) {
  const char letters[] = {'a', 'b', '\0', '\x7F', '\x80', '\xFF'};
  std::mt19937 random(8);
  for (int round = 0; round < 3000; ++round) {
    std::map<std::string, int> expected;
    JsonDocument doc;
    ValueBuilder b(doc);
    b.beginObject();
    const int members = 1 + round % 40;
    for (int i = 0; i < members; ++i) {
      std::string key = random() % 2 ? "prefix__" : "";
      for (int n = static_cast<int>(random() % 11); n > 0; --n) {
        key += letters[random() % sizeof letters];
      }
      addKey(b, key);
      b.number(i);
      expected[key] = i;
    }
    b.endObject();
    ASSERT_NO_FATAL_FAILURE(expectMembers(doc, expected)) << "round " << round;
  }
}

// Objects of one shape repeat their key order, built one after the other
// into one document, whose scratch carries over. Keys that agree in their
// first eight bytes and length but differ later, and other text orders of
// the same keys, must each be ordered by their own keys.
TEST(ValueBuilder, RepeatedShapesAndNearMissesAreOrderedAlike) {
  const std::vector<std::vector<std::string>> shapes = {
      {"status", "tags", "created_at", "email", "id", "address", "age"},
      {"prefix__zz", "prefix__aa", "b", "a"},
      {"prefix__aa", "prefix__zz", "b", "a"},
      {"prefix__ab", "prefix__za", "b", "a"},
      {"k", "j", "k"},  // a duplicate: the last one wins
  };
  JsonDocument doc;  // one document, so what it keeps carries over
  std::mt19937 random(4);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> keys = shapes[random() % shapes.size()];
    if (random() % 4 == 0) std::shuffle(keys.begin(), keys.end(), random);
    std::map<std::string, int> expected;
    ValueBuilder b(doc);
    b.beginObject();
    for (size_t i = 0; i < keys.size(); ++i) {
      addKey(b, keys[i]);
      b.number(static_cast<double>(i));
      expected[keys[i]] = static_cast<int>(i);
    }
    b.endObject();
    ASSERT_NO_FATAL_FAILURE(expectMembers(doc, expected)) << "round " << round;
  }
}

TEST(ValueBuilder, NestedContainersKeepTheirChildrenAndSiblings) {
  JsonDocument doc;
  ValueBuilder b(doc);
  b.beginArray();
  b.beginObject();
  addKey(b, "k");
  b.beginArray();
  b.endArray();
  addKey(b, "j");
  b.beginObject();
  b.endObject();
  b.endObject();
  b.boolean(true);
  addString(b, std::string("x\0y", 3));
  b.endArray();
  ValueView root = doc.root();
  ASSERT_EQ(root.size(), 3u);
  auto elements = root.elements();
  EXPECT_EQ(elements[0].kind(), JsonKind::Object);
  EXPECT_EQ(elements[0].memberKey(0), "j");
  EXPECT_EQ(elements[0].memberValue(0).kind(), JsonKind::Object);
  EXPECT_EQ(elements[0].memberValue(1).kind(), JsonKind::Array);
  EXPECT_EQ(elements[0].memberValue(1).size(), 0u);
  EXPECT_TRUE(elements[1].boolean());
  EXPECT_EQ(elements[2].string(), std::string_view("x\0y", 3));
}

TEST(ValueBuilder, DeepNestingNeedsNoRecursion) {
  JsonDocument doc;
  for (int round = 0; round < 2; ++round) {  // a reused document
    ValueBuilder b(doc);
    for (int i = 0; i < 100000; ++i) b.beginArray();
    for (int i = 0; i < 100000; ++i) b.endArray();
    ValueView v = doc.root();
    for (int i = 0; i < 99998; ++i) v = v.firstElement();
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v.firstElement().size(), 0u);
  }
}

}  // namespace
}  // namespace strandel::json
