// The fault library (tests/faults) where LD_PRELOAD can name it, for the
// tests that run the command with faults made in its calls.
#pragma once

#include <filesystem>
#include <string>

#include "support/temp_files.h"

namespace strandel::testing {

// The path of a copy of the library made once per test program, under
// /tmp: the build tree's path may hold a blank, which would split the
// list. The copy goes when the program ends. Only for test files built
// with STRANDEL_FAULTS_LIBRARY, the library's path in the build tree.
inline const std::string& faultLibrary() {
  struct Copy {
    Copy() : dir("/tmp"), path(dir.file("libfaults.so")) {
      std::filesystem::copy_file(STRANDEL_FAULTS_LIBRARY, path);
    }
    TempDir dir;
    std::string path;
  };
  static const Copy copy;
  return copy.path;
}

}  // namespace strandel::testing
