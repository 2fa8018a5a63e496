#!/bin/sh
# Builds the Debian package from a configured and built tree and checks it:
# file name, control fields, the files it installs, and that the packaged
# command and manual page are the ones of this tree.
#
#   tests/package/check_deb.sh [BUILD_DIR]      (default: build/release)
#
# CPACK names the cpack program (default: cpack). Exits 77 (skipped) when
# dpkg-deb is not available.
set -eu

src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$src/build/release}" && pwd)
cpack=${CPACK:-cpack}

if ! command -v dpkg-deb >/dev/null 2>&1 || ! command -v dpkg >/dev/null 2>&1; then
  echo "dpkg-deb not found: skipped"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/strandel-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check_deb: $*" >&2
  exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }

arch=$(dpkg --print-architecture)
deb="$work/out/strandel_1.0.0_$arch.deb"
[ -f "$deb" ] || { ls -l "$work/out" >&2; fail "no package named $(basename "$deb")"; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = strandel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0.0 ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | grep -q 'JSON Lines' || fail "Description does not say what the tool does"

# Contents: the command and its manual page, nothing outside /usr.
dpkg-deb -c "$deb" >"$work/contents"
grep -Eq ' \./usr/bin/strandel$' "$work/contents" || { cat "$work/contents" >&2; fail "no ./usr/bin/strandel"; }
grep -Eq ' \./usr/share/man/man1/strandel\.1(\.gz)?$' "$work/contents" ||
  { cat "$work/contents" >&2; fail "no ./usr/share/man/man1/strandel.1"; }
if grep -Ev ' \./(usr(/.*)?)?$' "$work/contents" >&2; then
  fail "files outside /usr"
fi

# The packaged files are this tree's.
dpkg-deb -x "$deb" "$work/root"
[ -x "$work/root/usr/bin/strandel" ] || fail "usr/bin/strandel is not executable"
version=$("$work/root/usr/bin/strandel" -version) || fail "packaged strandel -version failed"
[ "$version" = "strandel version 1.0.0" ] || fail "packaged strandel -version printed '$version'"
cmp -s "$work/root/usr/share/man/man1/strandel.1" "$src/man/strandel.1" ||
  fail "packaged manual page differs from man/strandel.1"

echo "check_deb: $(basename "$deb") ok"
