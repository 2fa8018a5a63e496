/*
 * Gives a test a uniquely named directory under the system's temporary path and removes the whole
 * tree in the destructor. Names passed in are joined to that directory by pathOf. A failed
 * creation or write is reported through ADD_FAILURE, which marks the test failed but lets it keep
 * running.
 */
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace strandel::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "strandel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::pathOf(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScratchDir::writeFile(std::string_view name, std::string_view bytes) const {
  std::ofstream file(pathOf(name), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) ADD_FAILURE() << "cannot write " << pathOf(name);
}

void ScratchDir::makeDirectory(std::string_view name) const {
  std::error_code error;
  // A directory that already exists also gives false, with no error code set, so a repeated name
  // fails the test.
  if (!std::filesystem::create_directory(pathOf(name), error)) {
    ADD_FAILURE() << "cannot create directory " << pathOf(name) << ": " << error.message();
  }
}

std::optional<std::string> ScratchDir::readFile(std::string_view name) const {
  std::ifstream file(pathOf(name), std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace strandel::testing
