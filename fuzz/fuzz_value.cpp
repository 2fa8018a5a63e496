// The scanner and the builder on arbitrary bytes: never a crash; a text the
// scanner accepts always builds or gives the range error; and the record
// written for a built value reads back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/record_writer.h"
#include "json/syntax_scanner.h"
#include "json/value.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SyntaxScanner scanner;
  std::string_view text;
  if (!acceptedValue(scanner, std::string_view(reinterpret_cast<const char*>(data), size), &text)) {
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
  std::string_view again;
  if (!acceptedValue(scanner, first, &again) || again != first) std::abort();
  JsonDocument reread;
  if (!buildValue(first, reread).ok()) std::abort();
  std::string second;
  appendValueText(second, reread.root());
  if (first != second) std::abort();
  return 0;
}
