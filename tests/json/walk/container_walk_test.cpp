#include "json/walk/container_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "json/number/number_token.h"
#include "json/string/string_end.h"

namespace strandel::json::walk {
namespace {

constexpr size_t kPadding = 64;

char placeLetter(Place place) {
  switch (place) {
    case Place::Top: return 't';
    case Place::Member: return 'm';
    case Place::Element: return 'e';
  }
  return '?';
}

// A sink that writes down what the walk hands it, one token per item (an
// atom with the place it stands in), and refuses its `refuseAt`th item.
// Atoms are read with the readers every sink uses.
class RecordingSink {
 public:
  static constexpr bool kResumable = true;
  static constexpr LiteralOrder kLiteralOrder = LiteralOrder::EndFirst;

  explicit RecordingSink(size_t refuseAt = SIZE_MAX) : refuseAt_(refuseAt) {}

  template <Place kPlace>
  Piece string(const char*& p, const char* end, const char*) {
    const BodyEnd body = findBodyEnd(p + 1, end);
    if (body.kind == BodyEnd::Cut) return Piece::Cut;
    if (body.kind == BodyEnd::Refused || !take(std::string("s") + placeLetter(kPlace))) {
      return Piece::Refused;
    }
    p = body.at + 1;
    return Piece::Taken;
  }
  template <Place kPlace>
  Piece number(const char*& p, const char* end, const char* readable, bool whole) {
    const NumberToken token = scanNumberToken(p, end, readable);
    if (token.end == end && !whole) return Piece::Cut;
    if (!token.wellFormed || !take(std::string("n") + placeLetter(kPlace))) return Piece::Refused;
    p = token.end;
    return Piece::Taken;
  }
  template <Place kPlace>
  bool literal(LiteralRead::Kind kind, const char*, uint8_t) {
    const char letter = kind == LiteralRead::True ? 'T' : kind == LiteralRead::False ? 'F' : 'N';
    return take(std::string(1, letter) + placeLetter(kPlace));
  }
  Open openObject(const char*&, const char*) {
    if (!take("{")) return Open::Refused;
    open_.push_back(Innermost::Object);
    return Open::Opened;
  }
  bool openArray() {
    if (!take("[")) return false;
    open_.push_back(Innermost::Array);
    return true;
  }
  bool closeObject(const char* p) {
    EXPECT_EQ(*p, '}');
    return close("}");
  }
  bool closeArray() { return close("]"); }
  KeyRead key(const char* p, const char* end, const char*) {
    const BodyEnd body = findBodyEnd(p + 1, end);
    if (body.kind == BodyEnd::Cut) return {nullptr, false, false, 0};
    if (body.kind == BodyEnd::Refused || !take("k")) return {nullptr, true, false, 0};
    const bool standing = std::memchr(p + 1, '\\', static_cast<size_t>(body.at - p - 1)) == nullptr;
    return {body.at + 1, false, standing, 0};
  }
  bool cachedKey(const char*, const KeyCache::Hit&) { return take("K"); }
  // The key handed over last, and the white space after it.
  void takeBackKey() {
    while (!tokens_.empty() && tokens_.back() == "_") tokens_.pop_back();
    ASSERT_FALSE(tokens_.empty());
    ASSERT_EQ(tokens_.back(), "k");
    tokens_.pop_back();
  }
  void takeBackTop() {
    ASSERT_EQ(tokens_.size(), 1u);
    tokens_.clear();
  }
  void spaced() { tokens_.push_back("_"); }
  size_t depth() const { return open_.size(); }
  Innermost innermost() const { return open_.empty() ? Innermost::None : open_.back(); }

  // The tokens so far, one blank between each two.
  std::string tokens() const {
    std::string all;
    for (const std::string& t : tokens_) all += (all.empty() ? "" : " ") + t;
    return all;
  }
  size_t items() const { return items_; }

 private:
  bool take(const std::string& token) {
    if (items_++ == refuseAt_) return false;
    tokens_.push_back(token);
    return true;
  }
  bool close(const char* token) {
    if (!take(token)) return false;
    open_.pop_back();
    return true;
  }

  size_t refuseAt_;
  size_t items_ = 0;
  std::vector<std::string> tokens_;
  std::vector<Innermost> open_;
};

struct Walked {
  Status status = Status::Refused;
  size_t end = 0;  // when done
  std::string tokens;
  size_t items = 0;  // handed to the sink, refused or not
};

// Walks `input` handed over in growing prefixes of `chunk` bytes, each in a
// buffer of its own with padding after it, as a reader hands text over.
Walked walkInChunks(const std::string& input, size_t chunk, KeyCache& keys,
                    size_t refuseAt = SIZE_MAX, bool whole = false) {
  RecordingSink sink(refuseAt);
  Resume resume;
  std::vector<std::unique_ptr<char[]>> buffers;
  size_t given = 0;
  Walked walked;
  for (;;) {
    given = std::min(input.size(), given + chunk);
    buffers.emplace_back(new char[given + kPadding]);
    char* text = buffers.back().get();
    std::memcpy(text, input.data(), given);
    std::memset(text + given, 'x', kPadding);
    const char* end = nullptr;
    walked.status = walkValue(sink, keys, resume, text, text + given, text + given + kPadding,
                              whole && given == input.size(), end);
    if (walked.status == Status::Done) walked.end = static_cast<size_t>(end - text);
    if (walked.status != Status::Cut || given == input.size()) break;
  }
  walked.tokens = sink.tokens();
  walked.items = sink.items();
  return walked;
}

Walked walkWhole(const std::string& input, bool whole = false) {
  KeyCache keys;
  return walkInChunks(input, input.size() + 1, keys, SIZE_MAX, whole);
}

// What the walk hands a sink, item by item, and where it says white space
// stood between tokens.
TEST(ContainerWalk, HandsTheSinkEachItemInItsPlace) {
  struct Case {
    const char* input;
    Status status;
    size_t end;
    const char* tokens;
  };
  const Case cases[] = {
      {R"({"a":[1,"x",true],"b":{},"c":null})", Status::Done, 34,
       "{ k [ ne se Te ] k { } k Nm }"},
      {R"([[],{"k":false},-2.5e3])", Status::Done, 23, "[ [ ] { k Fm } ne ]"},
      {" \n[ 1 , {\"a\" : 2 } ]", Status::Done, 20, "_ [ _ ne _ _ { k _ _ nm _ } _ ]"},
      {"\"top\" ", Status::Done, 5, "st"},
      {"-0,", Status::Done, 2, "nt"},
      // A value at the top ends only where a byte follows it.
      {"12", Status::Cut, 0, ""},
      {"[1,2", Status::Cut, 0, "[ ne"},
      {R"({"a":1:2})", Status::Refused, 0, "{ k nm"},
      {"[1,]", Status::Refused, 0, "[ ne"},
      {R"({"a" 1})", Status::Refused, 0, "{ k _"},
      {"[01]", Status::Refused, 0, "[ ne"},  // a number ends before a digit after a leading 0
      {"[tru]", Status::Refused, 0, "["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Walked walked = walkWhole(c.input);
    EXPECT_EQ(walked.status, c.status);
    if (c.status == Status::Done) {
      EXPECT_EQ(walked.end, c.end);
    }
    EXPECT_EQ(walked.tokens, c.tokens);
  }
  // A whole text ends a value at the top with its last byte.
  EXPECT_EQ(walkWhole("12", true).status, Status::Done);
  EXPECT_EQ(walkWhole("[1,2", true).status, Status::Refused);
}

// A key met before, right before its colon, is handed over whole as one
// the cache knows; with white space before its colon, or too near the end
// of the text for its 16 bytes to lie in it, it is read again.
TEST(ContainerWalk, KeysMetBeforeAreHandedOverWhole) {
  KeyCache keys;
  // The last "id" stands 8 bytes before the end of the text.
  const std::string input = R"([{"name":1,"id":2},{"id":3,"name" :4},{"name":5,"id":6}])";
  EXPECT_EQ(walkInChunks(input, input.size(), keys).tokens,
            "[ { k nm k nm } { K nm k _ nm } { K nm k nm } ]");
}

// However the text is cut, the sink is handed the same items: a cut item
// is handed over once whole, and a key whose colon was cut off is taken
// back and handed over again.
TEST(ContainerWalk, CutTextsHandTheSameItemsOnce) {
  const std::string inputs[] = {
      R"({"alpha":[1,22.5e-3,"a string \" with an escape",true,null],"beta" : {"c":{}}})",
      " [ \"x\" , -12 , [ ] , { } , false ] ",
      "\"a top-level string\" ",
      "123.5e7 ",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    KeyCache none;
    const Walked whole = walkInChunks(input, input.size(), none);
    ASSERT_EQ(whole.status, Status::Done);
    for (size_t chunk = 1; chunk < input.size(); ++chunk) {
      KeyCache fresh;  // a cut text sees no key twice, so none is handed over from the cache
      const Walked cut = walkInChunks(input, chunk, fresh);
      ASSERT_EQ(cut.status, Status::Done) << "chunk " << chunk;
      EXPECT_EQ(cut.end, whole.end) << "chunk " << chunk;
      EXPECT_EQ(cut.tokens, whole.tokens) << "chunk " << chunk;
    }
  }
}

// A sink may refuse any item: the walk then stops at once, refused, and
// hands it nothing more.
TEST(ContainerWalk, ASinkRefusesAnyItem) {
  const std::string input = R"({"a":[1,"x",true,{}],"b":{"c":[]},"d":null})";
  KeyCache keys;
  const Walked all = walkInChunks(input, input.size(), keys);
  ASSERT_EQ(all.status, Status::Done);
  ASSERT_EQ(all.items, 18u);
  for (size_t refuse = 0; refuse < all.items; ++refuse) {
    SCOPED_TRACE(refuse);
    KeyCache fresh;
    const Walked walked = walkInChunks(input, input.size(), fresh, refuse);
    EXPECT_EQ(walked.status, Status::Refused);
    // The refused item was the last one handed over; those before it were
    // taken as in the whole walk.
    EXPECT_EQ(walked.items, refuse + 1);
    EXPECT_EQ(walked.tokens, all.tokens.substr(0, walked.tokens.size()));
    EXPECT_EQ(refuse == 0 ? 0 : std::count(walked.tokens.begin(), walked.tokens.end(), ' ') + 1,
              static_cast<long>(refuse));
  }
}

}  // namespace
}  // namespace strandel::json::walk
