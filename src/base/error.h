// Error results: every operation that can fail returns one. Empty means
// success; end of input is a distinguished result whose text is "EOF".
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace strandel {

class [[nodiscard]] Error {
 public:
  // Success.
  Error() = default;

  static Error eof() { return Error(Kind::Eof, std::string()); }
  static Error failure(std::string text) { return Error(Kind::Failure, std::move(text)); }
  // Memory ran out: "cannot allocate memory", the description of ENOMEM.
  // Made without allocating, since memory is what is missing.
  static Error outOfMemory() noexcept { return Error(Kind::OutOfMemory); }

  bool ok() const { return kind_ == Kind::Ok; }
  bool isEof() const { return kind_ == Kind::Eof; }

  // The text the driver prints: "EOF" for end of input, empty for success.
  std::string_view text() const {
    switch (kind_) {
      case Kind::Eof:
        return "EOF";
      case Kind::OutOfMemory:
        return "cannot allocate memory";
      default:
        return text_;
    }
  }

  friend bool operator==(const Error& a, const Error& b) {
    return a.kind_ == b.kind_ && a.text_ == b.text_;
  }

 private:
  enum class Kind : unsigned char { Ok, Eof, Failure, OutOfMemory };
  Error(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  explicit Error(Kind kind) noexcept : kind_(kind) {}

  Kind kind_ = Kind::Ok;
  std::string text_;
};

// The description of an errno value in this tool's own wording
// ("no such file or directory"); "errno N" for a number without one.
std::string errnoDescription(int errnum);

// "OP PATH: DESCRIPTION", the text of every failed file operation.
Error fileError(std::string_view operation, std::string_view path, int errnum);

// "open PATH: input file is output file": an input that is the very file
// the records are written to is refused, never read.
Error inputIsOutputError(std::string_view path);

}  // namespace strandel
