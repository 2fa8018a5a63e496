// The compact text of a built value as a std::string, for tests.
#pragma once

#include <string>

#include "json/build/document.h"
#include "json/write/value_text.h"

namespace strandel::json {

// Appends the compact text of `value` (no line feed).
inline void appendValueText(std::string& out, JsonValue value) {
  TextBuffer text;
  ValueTextWriter writer;
  writer.write(text, value);
  out.append(text.data(), text.size());
}

}  // namespace strandel::json
