// JsonValue: one JSON value in compact, reusable storage.
//
// A JsonDocument holds the nodes of one value in document order (a container
// is followed by its subtree), so building and dropping millions of small
// values costs no heap allocation per node once its vectors have grown.
// Strings either point into bytes owned by the caller (text that needed no
// rewriting) or into the document's own string arena. Objects keep their
// members sorted by key bytes with duplicate keys removed (the last wins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace strandel::json {

enum class JsonKind : uint8_t { Null, Boolean, Number, String, Array, Object };

struct JsonNode {
  // Low 8 bits: the kind. Above them: a string's length in bytes, an array's
  // element count, an object's member count, or a boolean's value.
  uint64_t head;
  union {
    double number;
    const char* bytes;
    struct {
      uint32_t end;      // index of the first node after this container's subtree
      uint32_t members;  // objects: offset of the sorted member list
    } span;
  } payload;

  JsonKind kind() const { return static_cast<JsonKind>(head & 0xFF); }
  uint64_t size() const { return head >> 8; }
};
static_assert(sizeof(JsonNode) == 16);

// Grows in blocks that never move, so string pointers stay valid until reset.
class StringArena {
 public:
  // Room for at most `size` bytes; call shrinkLast with what was used.
  char* allocate(size_t size);
  // Gives back the unused tail of the last allocation.
  void shrinkLast(char* start, size_t used);
  // Forgets every string but keeps the blocks for reuse.
  void reset();

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    size_t size;
  };
  std::vector<Block> blocks_;
  size_t current_ = 0;  // block being filled
  size_t used_ = 0;     // bytes used in the current block
};

class JsonValue;

class JsonDocument {
 public:
  // The value built last. The document must hold one complete value.
  JsonValue root() const;
  // Drops the value, keeping all capacity.
  void clear();

 private:
  friend class JsonValue;
  friend class ValueBuilder;
  struct OpenContainer {
    uint32_t node;
    uint32_t children;  // nodes added directly inside: elements, or keys and values
    uint32_t firstKey;  // objects: where this object's keys start in openKeys_
  };
  std::vector<JsonNode> nodes_;
  std::vector<uint32_t> members_;  // key node indices; the value follows its key
  StringArena strings_;
  // Scratch of the builder, kept here so its capacity is reused.
  std::vector<OpenContainer> open_;
  std::vector<uint32_t> openKeys_;
};

// A read-only view of one node of a document.
class JsonValue {
 public:
  JsonValue(const JsonDocument* doc, uint32_t index) : doc_(doc), index_(index) {}

  JsonKind kind() const { return node().kind(); }
  bool isNull() const { return kind() == JsonKind::Null; }
  bool boolean() const { return node().size() != 0; }
  double number() const { return node().payload.number; }
  std::string_view string() const { return {node().payload.bytes, node().size()}; }
  // Elements of an array or members of an object.
  size_t size() const { return node().size(); }

  // Arrays: walk the elements with first / next.
  JsonValue firstElement() const { return JsonValue(doc_, index_ + 1); }
  JsonValue nextSibling() const { return JsonValue(doc_, subtreeEnd()); }
  std::vector<JsonValue> elements() const;

  // Objects: member i in key order, 0 <= i < size().
  std::string_view memberKey(size_t i) const { return keyNode(i).string(); }
  JsonValue memberValue(size_t i) const { return JsonValue(doc_, memberIndex(i) + 1); }
  // The value stored under `key`, if any.
  bool find(std::string_view key, JsonValue* value) const;

  uint32_t index() const { return index_; }

 private:
  const JsonNode& node() const { return doc_->nodes_[index_]; }
  uint32_t subtreeEnd() const {
    const JsonNode& n = node();
    return n.kind() == JsonKind::Array || n.kind() == JsonKind::Object ? n.payload.span.end
                                                                        : index_ + 1;
  }
  uint32_t memberIndex(size_t i) const { return doc_->members_[node().payload.span.members + i]; }
  JsonValue keyNode(size_t i) const { return JsonValue(doc_, memberIndex(i)); }

  const JsonDocument* doc_;
  uint32_t index_;
};

// Builds one value into a document, depth-first, without recursion: a
// container is opened, its children are added, then it is closed. Inside an
// object every member is a string (its key) followed by the member's value.
class ValueBuilder {
 public:
  // Clears `doc` and starts a new value in it.
  explicit ValueBuilder(JsonDocument& doc);

  void null();
  void boolean(bool value);
  void number(double value);
  // The bytes are not copied: they must outlive every use of the document.
  void stringRef(std::string_view bytes);
  // The bytes are copied into the document.
  void stringCopy(std::string_view bytes);
  // Room for a string of at most `maxSize` bytes in the document; then
  // commitString with the bytes actually written.
  char* stringSpace(size_t maxSize);
  void commitString(char* start, size_t size);

  void beginArray();
  void endArray();
  void beginObject();
  void endObject();

  // Nesting depth of the containers still open.
  size_t depth() const { return doc_.open_.size(); }

 private:
  JsonNode& addNode(JsonKind kind, uint64_t size);

  JsonDocument& doc_;
};

}  // namespace strandel::json
