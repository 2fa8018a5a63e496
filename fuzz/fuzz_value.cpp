// The scanner and the builder on arbitrary bytes: never a crash; a text the
// scanner accepts always builds or gives the range error; the record
// written for a built value reads back to the same record; and whatever the
// quick lane for flat objects takes is accepted and written alike by the
// general path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/flat_object.h"
#include "support/value_text.h"
#include "json/syntax_scanner.h"
#include "json/document.h"
#include "json/value_builder.h"

using namespace strandel::json;

namespace {

// The accepted value at the front of `text`, or false.
bool acceptedValue(SyntaxScanner& scanner, std::string_view text, std::string_view* value) {
  scanner.reset();
  size_t fed;
  switch (scanner.scan(text.data(), text.size(), &fed)) {
    case ScanEvent::End:
      *value = text.substr(0, fed - 1);
      return true;
    case ScanEvent::Closed:
      *value = text.substr(0, fed);
      return true;
    case ScanEvent::Error:
      if (scanner.failure().text().substr(0, 18) != "invalid character ") std::abort();
      return false;
    case ScanEvent::Continue:
      if (scanner.feed(' ') != ScanEvent::End) return false;
      *value = text;
      return true;
  }
  return false;
}

// The quick lane's text for the object at the front of `input`, if it
// takes one; *length is how many bytes it took.
bool quickLane(std::string_view input, std::string* text, size_t* length) {
  std::string padded(input);
  padded.append(kFlatObjectPadding, '}');
  TextBuffer out;
  FlatKeyCache keys;
  const char* after = writeFlatObject(padded.data(), padded.data() + input.size(), keys, out);
  if (after == nullptr) return false;
  text->assign(out.data(), out.size());
  *length = static_cast<size_t>(after - padded.data());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SyntaxScanner scanner;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string quick;
  size_t quickLength = 0;
  const bool taken = quickLane(input, &quick, &quickLength);
  std::string_view text;
  if (!acceptedValue(scanner, input, &text)) {
    if (taken) std::abort();
    return 0;
  }
  JsonDocument doc;
  strandel::Error built = buildValue(text, doc);
  if (!built.ok()) {
    std::string_view message = built.text();
    if (message.substr(0, 7) != "number " ||
        message.find(" cannot be decoded into a double-precision number") == std::string_view::npos) {
      std::abort();
    }
    return 0;
  }
  std::string first;
  appendValueText(first, doc.root());
  if (taken && (quick != first || quickLength != text.size())) std::abort();
  std::string_view again;
  if (!acceptedValue(scanner, first, &again) || again != first) std::abort();
  JsonDocument reread;
  if (!buildValue(first, reread).ok()) std::abort();
  std::string second;
  appendValueText(second, reread.root());
  if (first != second) std::abort();
  return 0;
}
