// Result<T>: a value or the error result that took its place.
#pragma once

#include <utility>

#include "base/error.h"

namespace strandel {

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts
  // `error` is a failure or end of input, never success.
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: an error converts

  bool ok() const { return error_.ok(); }
  // The value; only when ok().
  const T& value() const { return value_; }
  // The error; success when ok().
  const Error& error() const { return error_; }
  Error takeError() { return std::move(error_); }

 private:
  T value_{};
  Error error_;
};

}  // namespace strandel
