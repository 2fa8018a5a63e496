#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "json/document.h"
#include "json/value_builder.h"
#include "support/add_string.h"
#include "support/value_view.h"

namespace strandel::json {
namespace {

TEST(ValueBuilder, ObjectMembersAreSortedByKeyBytesAndTheLastDuplicateWins) {
  JsonDocument doc;
  ValueBuilder b(doc);
  b.beginObject();
  const char* keys[] = {"b", "a", "\xC3\xA9", "B", "a", ""};
  for (int i = 0; i < 6; ++i) {
    addString(b, keys[i]);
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
      addString(b, key);
      b.number(i);
      expected[key] = i;
    }
    b.endObject();
    ValueView root = doc.root();
    ASSERT_EQ(root.size(), expected.size());
    size_t i = 0;
    for (const auto& [key, value] : expected) {
      ASSERT_EQ(root.memberKey(i), key) << "round " << round;
      ASSERT_EQ(root.memberValue(i).number(), value) << "round " << round;
      ++i;
    }
  }
}

// Objects of one shape repeat their key order, which the builder keeps for
// the next object with the same keys in the same text order. Keys that
// agree in their first eight bytes and length but differ later, and other
// text orders of the same keys, must not take a kept order.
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
      addString(b, keys[i]);
      b.number(static_cast<double>(i));
      expected[keys[i]] = static_cast<int>(i);
    }
    b.endObject();
    ValueView root = doc.root();
    ASSERT_EQ(root.size(), expected.size());
    size_t i = 0;
    for (const auto& [key, value] : expected) {
      ASSERT_EQ(root.memberKey(i), key) << "round " << round;
      ASSERT_EQ(root.memberValue(i).number(), value) << "round " << round;
      ++i;
    }
  }
}

TEST(ValueBuilder, NestedContainersKeepTheirChildrenAndSiblings) {
  JsonDocument doc;
  ValueBuilder b(doc);
  b.beginArray();
  b.beginObject();
  addString(b, "k");
  b.beginArray();
  b.endArray();
  addString(b, "j");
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
