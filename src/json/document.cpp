/*
 * Gives read access to a parsed JSON text. A JsonValue is a document and an index into its words;
 * a container's items follow its word directly, so counting, indexing and key lookup all walk from
 * item to item.
 */
#include "json/document.h"

#include <bit>
#include <cstring>

namespace strandel::json {


JsonValue JsonDocument::root() const { return JsonValue(this, 0); }

void JsonDocument::clear() {
  wordCount_ = 0;
  stringsSize_ = 0;
  text_ = nullptr;
  textReadable_ = nullptr;
  wellFormed_ = true;
  open_.clear();
}

std::string_view JsonDocument::arenaString(uint64_t offset) const {
  // An eight-byte length precedes the bytes: for offset 16 it fills 16 to 23 and the text starts
  // at 24. The view points into the arena.
  const char* at = strings_.data() + offset;
  uint64_t size;
  std::memcpy(&size, at, sizeof size);
  return {at + sizeof size, size};
}

JsonKind JsonValue::kind() const {
  uint64_t w = word();
  // A number's word is the double's own bits, so this test must come before the tag is read.
  if (tape::isNumber(w)) return JsonKind::Number;
  switch (tape::tagOf(w)) {
    case tape::kFalse:
    case tape::kTrue:
      return JsonKind::Boolean;
    case tape::kTextString:
    case tape::kLongTextString:
    case tape::kArenaString:
    case tape::kVerbatimString:
      return JsonKind::String;
    case tape::kArray:
      return JsonKind::Array;
    case tape::kObject:
      return JsonKind::Object;
    default:
      return JsonKind::Null;
  }
}

double JsonValue::number() const { return std::bit_cast<double>(word()); }

size_t JsonValue::size() const {
  uint64_t w = word();
  if (!tape::isContainer(w)) return kind() == JsonKind::String ? string().size() : 0;
  const uint64_t* words = doc_->words();
  // The payload counts the words after this one: index 4 with payload 6 ends at 11.
  size_t end = index_ + 1 + tape::payloadOf(w);
  size_t children = 0;
  for (size_t i = index_ + 1; i < end; i += tape::itemWords(words + i)) ++children;
  // Keys and values alternate, so six items make three members.
  return tape::tagOf(w) == tape::kObject ? children / 2 : children;
}

std::vector<JsonValue> JsonValue::elements() const {
  std::vector<JsonValue> result;
  size_t count = size();
  result.reserve(count);
  JsonValue child = firstElement();
  for (size_t i = 0; i < count; ++i, child = child.nextSibling()) result.push_back(child);
  return result;
}

// Requires i < size(); nothing here checks it.
JsonValue JsonValue::memberKeyValue(size_t i) const {
  JsonValue key = firstElement();
  for (; i > 0; --i) key = key.nextSibling().nextSibling();
  return key;
}

bool JsonValue::find(std::string_view key, JsonValue* value) const {
  size_t count = size();
  JsonValue k = firstElement();
  for (size_t i = 0; i < count; ++i, k = k.nextSibling().nextSibling()) {
    if (k.string() == key) {
      *value = k.nextSibling();
      return true;
    }
  }
  // *value stays untouched.
  return false;
}

}  // namespace strandel::json
