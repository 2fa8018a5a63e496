/*
 * Makes uniquely named directories for tests, writes files into them and removes them with the
 * owning object. A directory that cannot be made throws, so no TempDir exists without one, while
 * removal errors are dropped. The free functions read a file back whole and put a runnable copy of
 * the built binary into such a directory.
 */
#include "support/temp_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace strandel::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = parent + "/strandel-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::write(std::string_view name, std::string_view content) const {
  std::string p = file(name);
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return p;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string copyBinaryForEveryUser(const TempDir& dir) {
  namespace fs = std::filesystem;
  const fs::perms everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  // mkdtemp creates the directory with mode 0700, which would keep other users from reaching the
  // copy.
  fs::permissions(dir.path(), everyone);
  const std::string copy = dir.file("strandel");
  fs::copy_file(STRANDEL_BINARY, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, everyone);
  return copy;
}

}  // namespace strandel::testing
