#!/bin/sh
# Checks that a command built with the static preset is fully static: no
# dynamic section (so no loader and no shared library is asked for), and
# file(1) calls it statically linked (not static-pie, which some tools and
# older loaders take for a shared object). Then runs it.
#
#   tests/package/check_static.sh BINARY
#
# Exits 77 (skipped) when readelf is not available.
set -u

[ $# -eq 1 ] || { echo "usage: $0 BINARY" >&2; exit 2; }
binary=$1
fail() {
  echo "check_static: $*" >&2
  exit 1
}

command -v readelf >/dev/null 2>&1 || { echo "readelf not found: skipped"; exit 77; }
[ -x "$binary" ] || fail "$binary is not an executable"
readelf -d "$binary" 2>&1 | grep -q 'There is no dynamic section' ||
  fail "$binary has a dynamic section: $(readelf -d "$binary" | head -n 5)"
if readelf -l "$binary" | grep -q 'INTERP'; then
  fail "$binary asks for a program interpreter"
fi
if command -v file >/dev/null 2>&1; then
  described=$(file -b "$binary")
  case $described in
    *"statically linked"*) ;;
    *) fail "file says: $described" ;;
  esac
else
  echo "check_static: file not found, its description not checked"
fi
version=$("$binary" -version) || fail "$binary -version failed"
[ "$version" = "strandel version 1.0.0" ] || fail "$binary -version printed '$version'"
echo "check_static: $binary is statically linked and runs"
