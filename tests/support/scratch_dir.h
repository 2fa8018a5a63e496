// A temporary directory for one test, removed with everything in it when
// the object goes away.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace strandel::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The full path of `name` inside the directory.
  std::string pathOf(std::string_view name) const;

  // Creates or replaces the file `name` with `bytes`.
  void writeFile(std::string_view name, std::string_view bytes) const;
  void makeDirectory(std::string_view name) const;
  // The bytes of file `name`, or nothing when it does not exist.
  std::optional<std::string> readFile(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace strandel::testing
