/*
 * Checks how ValueReader splits a byte source into JSON values for a ValueParser. After beginPass,
 * a test either takes a whole value with nextValue, or steps through a top-level array with
 * nextDelimiter, moreElements and nextValue. The checks cover where the unread input begins, how
 * nesting depth is counted and values of more than a megabyte.
 */
#include "convert/value_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_source.h"
#include "support/value_view.h"

namespace strandel {
namespace {

using json::JsonDocument;
using json::ValueView;

TEST(ValueReader, UnconsumedBeginsRightAfterTheValue) {
  struct Case {
    std::string input;
    std::string unconsumed;
  } cases[] = {
      {"{\"a\":1}{\"b\":2}", "{\"b\":2}"},
      {"1 2", " 2"},
      {"01", "1"},
      {"\"a\"b", "b"},
      {"[1]\n[2]", "\n[2]"},
  };
  for (const Case& c : cases) {
    MemorySource source(c.input);
    ValueReader reader(source);
    JsonDocument doc;
    json::KeyMemory keys;
    json::LaneTries tries;
    json::ValueParser parser(doc, keys, tries);
    reader.beginPass();
    // The array is walked by element: one nextDelimiter takes the opening bracket and another the
    // closing one, so the leftover starts after the "]".
    if (c.input[0] == '[') {
      ASSERT_TRUE(reader.nextDelimiter().ok());
      while (reader.moreElements()) ASSERT_TRUE(reader.nextValue(parser).ok());
      ASSERT_TRUE(reader.nextDelimiter().ok());
    } else {
      ASSERT_TRUE(reader.nextValue(parser).ok()) << c.input;
    }
    EXPECT_EQ(reader.unconsumed(), c.unconsumed) << c.input;
  }
}

TEST(ValueReader, NestingIsCountedPerElementOfATopLevelArray) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  JsonDocument doc;
  json::KeyMemory keys;
  json::LaneTries tries;
  json::ValueParser parser(doc, keys, tries);
  {
    // The outer bracket is not counted: each element may open 10000 itself.
    std::string input = "[" + nested(10000) + "," + nested(10000) + "]";
    MemorySource source(input);
    ValueReader reader(source);
    reader.beginPass();
    ASSERT_TRUE(reader.nextDelimiter().ok());
    int elements = 0;
    while (reader.moreElements()) {
      ASSERT_TRUE(reader.nextValue(parser).ok());
      ++elements;
    }
    EXPECT_TRUE(reader.nextDelimiter().ok());
    EXPECT_EQ(elements, 2);
  }
  {
    // A top-level object counts its own brace.
    std::string input = "{\"k\":" + nested(10000) + "}";
    MemorySource source(input);
    ValueReader reader(source);
    reader.beginPass();
    // The brace is level 1 and the 10000 brackets bring the depth to 10001, so the innermost "["
    // is the one refused.
    EXPECT_EQ(reader.nextValue(parser).text(), "invalid character '[' exceeded max depth");
  }
}

TEST(ValueReader, AValueLargerThanManyRefillsIsHeldWhole) {
  std::string big = "[\"" + std::string(1 << 20, 'x') + "\"," + std::string(300000, ' ') + "1]";
  MemorySource source(big);
  ValueReader reader(source);
  JsonDocument doc;
  json::KeyMemory keys;
  json::LaneTries tries;
  json::ValueParser parser(doc, keys, tries);
  reader.beginPass();
  // With no nextDelimiter first, nextValue takes the array as a single value, so the long string
  // and the 300000 spaces before the 1 all belong to it.
  ASSERT_TRUE(reader.nextValue(parser).ok());
  ASSERT_EQ(ValueView(doc.root()).size(), 2u);
  EXPECT_EQ(ValueView(doc.root()).firstElement().string().size(), 1u << 20);
  EXPECT_EQ(ValueView(doc.root()).firstElement().nextSibling().number(), 1);
}

}  // namespace
}  // namespace strandel
