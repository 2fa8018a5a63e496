/*
 * Feeds the builder hand-made sequences of calls and reads the result back through the document's
 * root. The cases pin down the order of members and what happens to duplicate keys, where nested
 * containers and the siblings after them are found, and nesting 100000 deep in a document built
 * twice.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <string>

namespace strandel::json {
namespace {

TEST(ValueBuilder, ObjectMembersAreSortedByKeyBytesAndTheLastDuplicateWins) {
  JsonDocument doc;
  ValueBuilder b(doc);
  b.beginObject();
  // A member's value is its position in this list, so "a" comes with 1 and again with 4. 0xC3
  // sorts last because key bytes compare as unsigned.
  const char* keys[] = {"b", "a", "\xC3\xA9", "B", "a", ""};
  for (int i = 0; i < 6; ++i) {
    b.stringRef(keys[i]);
    b.number(i);
  }
  b.endObject();
  JsonValue root = doc.root();
  ASSERT_EQ(root.kind(), JsonKind::Object);
  ASSERT_EQ(root.size(), 5u);
  std::string order;
  for (size_t i = 0; i < root.size(); ++i) order.append("[").append(root.memberKey(i)).append("]");
  EXPECT_EQ(order, "[][B][a][b][\xC3\xA9]");
  JsonValue a(nullptr, 0);
  ASSERT_TRUE(root.find("a", &a));
  EXPECT_EQ(a.number(), 4);
}

TEST(ValueBuilder, NestedContainersKeepTheirChildrenAndSiblings) {
  JsonDocument doc;
  ValueBuilder b(doc);
  b.beginArray();
  b.beginObject();
  b.stringRef("k");
  b.beginArray();
  b.endArray();
  b.stringRef("j");
  b.beginObject();
  b.endObject();
  b.endObject();
  b.boolean(true);
  // The explicit length keeps the zero byte and the "y" after it.
  b.stringCopy(std::string("x\0y", 3));
  b.endArray();
  JsonValue root = doc.root();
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
    JsonValue v = doc.root();
    // 99998 steps down from the outermost array reach the 99999th, whose one element is the empty
    // innermost array.
    for (int i = 0; i < 99998; ++i) v = v.firstElement();
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v.firstElement().size(), 0u);
  }
}

}  // namespace
}  // namespace strandel::json
