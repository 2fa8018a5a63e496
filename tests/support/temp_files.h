// Temporary files and directories for tests.
#pragma once

#include <string>
#include <string_view>

namespace strandel::testing {

// A fresh directory, removed with its content when the object goes.
class TempDir {
 public:
  // Made in the system's temporary directory, or inside `parent`.
  TempDir();
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the directory.
  std::string file(std::string_view name) const;
  // Writes `content` to `name` inside the directory and returns its path.
  std::string write(std::string_view name, std::string_view content) const;

 private:
  std::string path_;
};

std::string readFile(const std::string& path);

// The built binary copied into `dir` as "strandel", mode 0755, with `dir`
// made enterable by every user: a test that runs the command as another
// user must not depend on whether that user may enter the build tree,
// which may lie under a private directory. Returns the copy's path.
std::string copyBinaryForEveryUser(const TempDir& dir);

}  // namespace strandel::testing
