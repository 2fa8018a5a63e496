# Cross build for 64-bit Arm Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu), the tests run under qemu's user-mode emulator
# (qemu-user):
#
#   cmake --preset arm64 && cmake --build --preset arm64 && ctest --preset arm64
#
# GoogleTest is built for the target from its source (libgtest-dev ships it
# in /usr/src/googletest), since the installed libraries are the host's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(STRANDEL_TARGET_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${STRANDEL_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${STRANDEL_TARGET_TRIPLE}-g++)

# Headers and libraries of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${STRANDEL_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest (and the tests' discovery at build time) run the target's programs
# through the emulator, which finds the target's C library under -L.
# Without qemu-aarch64, build the command alone (-DSTRANDEL_BUILD_TESTS=OFF).
find_program(STRANDEL_QEMU_AARCH64 qemu-aarch64)
if(STRANDEL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STRANDEL_QEMU_AARCH64} -L /usr/${STRANDEL_TARGET_TRIPLE})
endif()

if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(STRANDEL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest's source, built for the target")
endif()
