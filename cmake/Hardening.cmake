# Release builds are hardened as Debian builds its own packages: stack
# protector, fortified C library calls, stack clash protection, control-flow
# protection (x86-64) or branch protection (arm64), full RELRO with
# immediate binding, and a position-independent executable. Configure with
# -DSTRANDEL_HARDENING=OFF to leave them out (for instance to measure what
# they cost).
#
# Debug builds, the sanitizer and fuzz builds keep their own flags: the
# fortified calls need optimisation, and the sanitizers check more than
# they do.

option(STRANDEL_HARDENING "Build Release with stack protector, fortified calls, RELRO and BIND_NOW" ON)

# PIE for every build but the fully static one (STRANDEL_FULLY_STATIC),
# which is linked with -no-pie. Whether the toolchain can is asked once.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
if(STRANDEL_FULLY_STATIC)
  set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
else()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

if(NOT STRANDEL_HARDENING)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

set(strandel_hardening_compile -fstack-protector-strong)

# _FORTIFY_SOURCE=3 where the C library and the compiler have it (glibc
# 2.34 with g++ 12 or clang 9), else 2. Undefined first: some compilers
# define a level of their own, and a second definition is an error here.
set(CMAKE_REQUIRED_QUIET ON)
set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
check_cxx_source_compiles([[
#include <cstring>
#if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
#error no fortify level 3
#endif
int main() { return 0; }
]] STRANDEL_HAVE_FORTIFY_3)
unset(CMAKE_REQUIRED_FLAGS)
if(STRANDEL_HAVE_FORTIFY_3)
  list(APPEND strandel_hardening_compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
else()
  list(APPEND strandel_hardening_compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()

check_cxx_compiler_flag(-fstack-clash-protection STRANDEL_HAVE_STACK_CLASH_PROTECTION)
if(STRANDEL_HAVE_STACK_CLASH_PROTECTION)
  list(APPEND strandel_hardening_compile -fstack-clash-protection)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  check_cxx_compiler_flag(-fcf-protection STRANDEL_HAVE_CF_PROTECTION)
  if(STRANDEL_HAVE_CF_PROTECTION)
    list(APPEND strandel_hardening_compile -fcf-protection)
  endif()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  check_cxx_compiler_flag(-mbranch-protection=standard STRANDEL_HAVE_BRANCH_PROTECTION)
  if(STRANDEL_HAVE_BRANCH_PROTECTION)
    list(APPEND strandel_hardening_compile -mbranch-protection=standard)
  endif()
endif()
check_linker_flag(CXX -Wl,-z,relro,-z,now STRANDEL_HAVE_RELRO_NOW)
unset(CMAKE_REQUIRED_QUIET)

add_compile_options("$<$<CONFIG:Release>:${strandel_hardening_compile}>")
if(STRANDEL_HAVE_RELRO_NOW)
  add_link_options("$<$<CONFIG:Release>:-Wl,-z,relro,-z,now>")
endif()
