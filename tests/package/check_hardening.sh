#!/bin/sh
# Runs Debian's hardening-check (devscripts) on the strandel command of a
# Release build: PIE, stack protector, fortified C library calls, RELRO,
# immediate binding (BIND_NOW) and, on x86-64, control-flow protection.
#
#   tests/package/check_hardening.sh BUILD_DIR [BINARY]
#
# BINARY (for instance the one inside the .deb) defaults to the command as
# `cmake --install` puts it into a scratch prefix. CMAKE names the cmake
# program (default: cmake). Exits 77 (skipped) when hardening-check is not
# installed (apt-get install devscripts), or when BUILD_DIR is not a
# hardened build (not Release, or STRANDEL_HARDENING off) or a fully static
# one.
#
# Control-flow protection: -fcf-protection marks every function of the
# command, but the linker marks the program only when every object in it
# is, the C library's start files (crti.o and the like) included. Where
# those are unmarked (Debian 12's are: its own /usr/bin/ls fails the check
# too) no program can pass; the check then asks instead that the command's
# own code carries the marks (main begins with endbr64) and says so.
set -u

[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [BINARY]" >&2; exit 2; }
build=$(cd "$1" && pwd)
cmake=${CMAKE:-cmake}
fail() {
  echo "check_hardening: $*" >&2
  exit 1
}

if ! command -v hardening-check >/dev/null 2>&1; then
  echo "check_hardening: hardening-check not found (apt-get install devscripts): skipped"
  exit 77
fi
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
if [ "$(cache CMAKE_BUILD_TYPE)" != Release ] || [ "$(cache STRANDEL_HARDENING)" != ON ]; then
  echo "check_hardening: $build is not a hardened Release build: skipped"
  exit 77
fi
if [ "$(cache STRANDEL_FULLY_STATIC)" = ON ]; then
  # No loader: neither PIE nor BIND_NOW applies (check_static.sh checks it).
  echo "check_hardening: $build links the command fully statically: skipped"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/strandel-hardening-XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ $# -ge 2 ]; then
  binary=$2
else
  "$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
  binary="$work/prefix/bin/strandel"
fi
[ -f "$binary" ] || fail "no $binary"

options=""
case $(uname -m) in
  x86_64)
    if ! readelf -n "$binary" | grep -q 'x86 feature: IBT, SHSTK'; then
      crti=$("$(cache CMAKE_CXX_COMPILER)" -print-file-name=crti.o)
      if readelf -n "$crti" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
        fail "$binary is not marked for control-flow protection, though the C library's start files are"
      fi
      # The unstripped command of the build shows its own code's marks.
      objdump -d --disassemble=main "$build/strandel" | grep -A1 '<main>:' | grep -q endbr64 ||
        fail "the command's code has no control-flow protection (main does not begin with endbr64)"
      echo "check_hardening: the C library's start files ($crti) are not marked for control-flow protection, so no program is; the command's own code is (endbr64)"
      options="--nocfprotection"
    fi
    ;;
  *)
    # hardening-check knows x86's control-flow marking only.
    options="--nocfprotection"
    ;;
esac

# shellcheck disable=SC2086 # one option or none
if ! hardening-check $options "$binary" >"$work/report" 2>&1; then
  cat "$work/report" >&2
  fail "hardening-check fails on $binary"
fi
cat "$work/report"
echo "check_hardening: $binary passes hardening-check"
