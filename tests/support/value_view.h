// ValueView: reads a built value item by item (kind, number, string,
// elements, members), for tests that look inside a document.
#pragma once

#include <bit>
#include <cstdlib>
#include <deque>
#include <string>
#include <cstddef>
#include <string_view>
#include <vector>

#include "json/build/document.h"
#include "json/number/parse_number.h"
#include "json/build/value_builder.h"
#include "json/build/value_parser.h"
#include "json/string/string_unescape.h"

namespace strandel::json {

class ValueView {
 public:
  ValueView(JsonValue value) : doc_(value.document()), index_(value.index()) {}  // NOLINT
  ValueView(const JsonDocument* doc, size_t index) : doc_(doc), index_(index) {}

  operator JsonValue() const { return JsonValue(doc_, index_); }  // NOLINT

  JsonKind kind() const {
    const uint64_t w = word();
    if (tape::isNumber(w)) return JsonKind::Number;
    switch (tape::tagOf(w)) {
      case tape::kFalse:
      case tape::kTrue:
        return JsonKind::Boolean;
      case tape::kTextString:
      case tape::kLongTextString:
      case tape::kArenaString:
      case tape::kVerbatimString:
      case tape::kEscapedString:
        return JsonKind::String;
      case tape::kVerbatimNumber:
      case tape::kRaisedNumber:
        return JsonKind::Number;
      case tape::kArray:
        return JsonKind::Array;
      case tape::kObject:
      case tape::kObjectText:
        return JsonKind::Object;
      default:
        return JsonKind::Null;
    }
  }
  bool isNull() const { return kind() == JsonKind::Null; }
  bool boolean() const { return word() == tape::word(tape::kTrue, 0); }
  // A number kept as its literal is read like any other.
  double number() const {
    if (tape::isNumber(word())) return std::bit_cast<double>(word());
    std::string literal(doc_->verbatimNumberText(index_));
    if (tape::tagOf(word()) == tape::kRaisedNumber) ++literal.back();
    return readNumber(literal.data(), literal.data() + literal.size(),
                      literal.data() + literal.size())
        .value;
  }
  // A string value kept as its record text is unescaped again; the copy
  // lives as long as the test.
  std::string_view string() const {
    if (tape::tagOf(word()) != tape::kEscapedString) return doc_->stringAt(index_);
    const std::string_view quoted = doc_->escapedText(index_);
    static std::deque<std::string> decoded;
    std::string& bytes = decoded.emplace_back(3 * quoted.size(), '\0');
    bytes.resize(unescapeString(quoted.substr(1, quoted.size() - 2), bytes.data()));
    return bytes;
  }
  // Elements of an array, members of an object, bytes of a string.
  size_t size() const {
    if (tape::tagOf(word()) == tape::kObjectText) return built().size();
    const uint64_t w = word();
    if (!tape::isContainer(w)) return kind() == JsonKind::String ? string().size() : 0;
    const size_t end = index_ + 1 + tape::payloadOf(w);
    size_t children = 0;
    for (size_t i = index_ + 1; i < end; i += tape::itemWords(doc_->words() + i)) ++children;
    return tape::tagOf(w) == tape::kObject ? children / 2 : children;
  }

  ValueView firstElement() const {
    if (tape::tagOf(word()) == tape::kObjectText) return built().firstElement();
    return ValueView(doc_, index_ + 1);
  }
  ValueView nextSibling() const {
    return ValueView(doc_, index_ + tape::itemWords(doc_->words() + index_));
  }
  std::vector<ValueView> elements() const {
    std::vector<ValueView> result;
    ValueView child = firstElement();
    for (size_t i = 0, n = size(); i < n; ++i, child = child.nextSibling()) result.push_back(child);
    return result;
  }

  // Objects: member i in key order, 0 <= i < size().
  std::string_view memberKey(size_t i) const { return memberKeyValue(i).string(); }
  ValueView memberValue(size_t i) const { return memberKeyValue(i).nextSibling(); }
  // The value stored under `key`, if any.
  bool find(std::string_view key, ValueView* value) const {
    ValueView k = firstElement();
    for (size_t i = 0, n = size(); i < n; ++i, k = k.nextSibling().nextSibling()) {
      if (k.string() == key) {
        *value = k.nextSibling();
        return true;
      }
    }
    return false;
  }

 private:
  uint64_t word() const { return doc_->words()[index_]; }
  // An object kept as its record text, built again into a document of its
  // own, which lives as long as the test.
  ValueView built() const {
    static std::deque<JsonDocument> documents;
    JsonDocument& doc = documents.emplace_back();
    const Error built = buildValue(doc_->objectText(index_), doc);
    if (!built.ok()) std::abort();
    return ValueView(doc.root());
  }
  ValueView memberKeyValue(size_t i) const {
    ValueView key = firstElement();
    for (; i > 0; --i) key = key.nextSibling().nextSibling();
    return key;
  }

  const JsonDocument* doc_;
  size_t index_;
};

}  // namespace strandel::json
