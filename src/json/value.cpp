#include "json/value.h"

#include <algorithm>
#include <cstring>

namespace strandel::json {

namespace {
constexpr size_t kFirstBlockSize = 64 * 1024;

uint64_t makeHead(JsonKind kind, uint64_t size) {
  return static_cast<uint64_t>(kind) | (size << 8);
}
}  // namespace

char* StringArena::allocate(size_t size) {
  while (current_ < blocks_.size()) {
    Block& block = blocks_[current_];
    if (block.size - used_ >= size) {
      char* start = block.data.get() + used_;
      used_ += size;
      return start;
    }
    ++current_;
    used_ = 0;
  }
  size_t blockSize = std::max(size, blocks_.empty() ? kFirstBlockSize : blocks_.back().size * 2);
  blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(blockSize), blockSize});
  current_ = blocks_.size() - 1;
  used_ = size;
  return blocks_.back().data.get();
}

void StringArena::shrinkLast(char* start, size_t used) {
  used_ = static_cast<size_t>(start - blocks_[current_].data.get()) + used;
}

void StringArena::reset() {
  current_ = 0;
  used_ = 0;
}

JsonValue JsonDocument::root() const { return JsonValue(this, 0); }

void JsonDocument::clear() {
  nodes_.clear();
  members_.clear();
  strings_.reset();
  open_.clear();
  openKeys_.clear();
}

std::vector<JsonValue> JsonValue::elements() const {
  std::vector<JsonValue> result;
  result.reserve(size());
  JsonValue child = firstElement();
  for (size_t i = 0; i < size(); ++i, child = child.nextSibling()) result.push_back(child);
  return result;
}

bool JsonValue::find(std::string_view key, JsonValue* value) const {
  size_t lo = 0, hi = size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    std::string_view k = memberKey(mid);
    if (k == key) {
      *value = memberValue(mid);
      return true;
    }
    if (k < key) lo = mid + 1; else hi = mid;
  }
  return false;
}

ValueBuilder::ValueBuilder(JsonDocument& doc) : doc_(doc) { doc_.clear(); }

JsonNode& ValueBuilder::addNode(JsonKind kind, uint64_t size) {
  if (!doc_.open_.empty()) {
    JsonDocument::OpenContainer& parent = doc_.open_.back();
    if (doc_.nodes_[parent.node].kind() == JsonKind::Object && parent.children % 2 == 0) {
      doc_.openKeys_.push_back(static_cast<uint32_t>(doc_.nodes_.size()));
    }
    ++parent.children;
  }
  JsonNode& node = doc_.nodes_.emplace_back();
  node.head = makeHead(kind, size);
  node.payload.bytes = nullptr;
  return node;
}

void ValueBuilder::null() { addNode(JsonKind::Null, 0); }

void ValueBuilder::boolean(bool value) { addNode(JsonKind::Boolean, value ? 1 : 0); }

void ValueBuilder::number(double value) { addNode(JsonKind::Number, 0).payload.number = value; }

void ValueBuilder::stringRef(std::string_view bytes) {
  addNode(JsonKind::String, bytes.size()).payload.bytes = bytes.data();
}

void ValueBuilder::stringCopy(std::string_view bytes) {
  char* space = stringSpace(bytes.size());
  if (!bytes.empty()) std::memcpy(space, bytes.data(), bytes.size());
  commitString(space, bytes.size());
}

char* ValueBuilder::stringSpace(size_t maxSize) { return doc_.strings_.allocate(maxSize); }

void ValueBuilder::commitString(char* start, size_t size) {
  doc_.strings_.shrinkLast(start, size);
  addNode(JsonKind::String, size).payload.bytes = start;
}

void ValueBuilder::beginArray() {
  addNode(JsonKind::Array, 0);
  doc_.open_.push_back({static_cast<uint32_t>(doc_.nodes_.size() - 1), 0, 0});
}

void ValueBuilder::endArray() {
  JsonDocument::OpenContainer open = doc_.open_.back();
  doc_.open_.pop_back();
  JsonNode& node = doc_.nodes_[open.node];
  node.head = makeHead(JsonKind::Array, open.children);
  node.payload.span.end = static_cast<uint32_t>(doc_.nodes_.size());
  node.payload.span.members = 0;
}

void ValueBuilder::beginObject() {
  addNode(JsonKind::Object, 0);
  doc_.open_.push_back({static_cast<uint32_t>(doc_.nodes_.size() - 1), 0,
                        static_cast<uint32_t>(doc_.openKeys_.size())});
}

void ValueBuilder::endObject() {
  JsonDocument::OpenContainer open = doc_.open_.back();
  doc_.open_.pop_back();
  const std::vector<JsonNode>& nodes = doc_.nodes_;
  auto keyOf = [&nodes](uint32_t index) {
    return std::string_view(nodes[index].payload.bytes, nodes[index].size());
  };
  // Sort by key bytes, then by position, so that of equal keys the last
  // one written comes last and wins.
  auto first = doc_.openKeys_.begin() + open.firstKey;
  auto last = doc_.openKeys_.end();
  bool sorted = true;
  for (auto it = first; it != last && it + 1 != last; ++it) {
    if (!(keyOf(*it) < keyOf(*(it + 1)))) {
      sorted = false;
      break;
    }
  }
  if (!sorted) {
    std::sort(first, last, [&](uint32_t a, uint32_t b) {
      int c = keyOf(a).compare(keyOf(b));
      return c != 0 ? c < 0 : a < b;
    });
  }
  uint32_t membersStart = static_cast<uint32_t>(doc_.members_.size());
  for (auto it = first; it != last; ++it) {
    if (it + 1 != last && keyOf(*it) == keyOf(*(it + 1))) continue;  // a later duplicate wins
    doc_.members_.push_back(*it);
  }
  doc_.openKeys_.erase(first, last);
  JsonNode& node = doc_.nodes_[open.node];
  node.head = makeHead(JsonKind::Object, doc_.members_.size() - membersStart);
  node.payload.span.end = static_cast<uint32_t>(doc_.nodes_.size());
  node.payload.span.members = membersStart;
}

}  // namespace strandel::json
