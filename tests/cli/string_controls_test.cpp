// Control bytes inside strings, end to end: every byte below 0x20 is
// refused wherever a string stands (a top-level string, a key, a member of a
// small flat object, a nested element, at any offset in a long string),
// with the byte shown in the message; 0x20 and 0x7F are taken as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_runs.h"

namespace strandel {
namespace {

using testing::expectFileCases;
using testing::FileCase;

struct Control {
  char byte;
  std::string shown;
};

const std::vector<Control> kControls = {
    {'\x00', "'\\x00'"}, {'\x01', "'\\x01'"}, {'\x02', "'\\x02'"}, {'\x03', "'\\x03'"},
    {'\x04', "'\\x04'"}, {'\x05', "'\\x05'"}, {'\x06', "'\\x06'"}, {'\x07', "'\\a'"},
    {'\x08', "'\\b'"},   {'\x09', "'\\t'"},   {'\x0A', "'\\n'"},   {'\x0B', "'\\v'"},
    {'\x0C', "'\\f'"},   {'\x0D', "'\\r'"},   {'\x0E', "'\\x0e'"}, {'\x0F', "'\\x0f'"},
    {'\x10', "'\\x10'"}, {'\x11', "'\\x11'"}, {'\x12', "'\\x12'"}, {'\x13', "'\\x13'"},
    {'\x14', "'\\x14'"}, {'\x15', "'\\x15'"}, {'\x16', "'\\x16'"}, {'\x17', "'\\x17'"},
    {'\x18', "'\\x18'"}, {'\x19', "'\\x19'"}, {'\x1A', "'\\x1a'"}, {'\x1B', "'\\x1b'"},
    {'\x1C', "'\\x1c'"}, {'\x1D', "'\\x1d'"}, {'\x1E', "'\\x1e'"}, {'\x1F', "'\\x1f'"},
};

TEST(StringControls, EveryByteBelowSpaceIsRefusedWhereverAStringStands) {
  ASSERT_EQ(kControls.size(), 32u);
  for (const Control& c : kControls) {
    const std::string b(1, c.byte);
    const std::string refused = "invalid character " + c.shown + " in string literal";
    std::vector<FileCase> cases = {
        {"\"ab" + b + "cd\"", "", refused},
        {"\"" + b + "\"", "", refused},
        {"{\"k\":\"ab" + b + "\"}", "", refused},
        {"{\"a" + b + "\":1}", "", refused},
        {"{\"n\":1,\"k\":\"" + b + "x\",\"z\":2}", "", refused},
        {"{\"k\":[\"x\",\"a" + b + "\"]}", "", refused},
        {"[\"ok\",\"a" + b + "\"]", "\"ok\"\n", refused},
        {"[{\"k\":\"ok\"},{\"k\":\"" + b + "\"}]", "{\"k\":\"ok\"}\n", refused},
        {"{\"k\":\"ok\"}\n{\"k\":\"\\n" + b + "\"}", "{\"k\":\"ok\"}\n", refused},
    };
    // Long strings are looked at in blocks: the byte at each place in one.
    for (int offset : {1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 100}) {
      const std::string before(static_cast<size_t>(offset), 'a');
      cases.push_back({"{\"k\":\"" + before + b + "zz\"}", "", refused});
      cases.push_back({"[\"" + before + b + "\"]", "", refused});
      cases.push_back({"{\"" + before + b + "\":0}", "", refused});
    }
    expectFileCases("byte " + c.shown, cases);
  }
}

TEST(StringControls, SpaceAndDeleteAreTakenAsTheyAre) {
  expectFileCases(
      "space and delete",
      {
          {"\" \x7F\"", "\" \x7F\"\n", ""},
          {"{\"k\":\" \x7F\"}", "{\"k\":\" \x7F\"}\n", ""},
          {"{\"\x7F \":[\" \x7F\"]}", "{\"\x7F \":[\" \x7F\"]}\n", ""},
          {"[\"" + std::string(40, '\x7F') + "\"]", "\"" + std::string(40, '\x7F') + "\"\n", ""},
      });
}

}  // namespace
}  // namespace strandel
