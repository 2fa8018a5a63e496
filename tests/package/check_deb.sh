#!/bin/sh
# Builds the Debian package from a configured and built tree and checks it:
# file name, control fields, the files it installs, that the packaged command,
# manual page, completions and license are the ones of this tree, that the
# packaged command passes hardening-check (check_hardening.sh), and that
# lintian finds no error and no warning in it.
#
#   tests/package/check_deb.sh [BUILD_DIR]      (default: build/release)
#
# CPACK names the cpack program (default: cpack). Exits 77 (skipped) when
# dpkg-deb is not available, and after all other checks when lintian is not.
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
maintainer=$(field Maintainer)
case $maintainer in
  *"<"*@*.*">") ;;
  *) fail "Maintainer '$maintainer' has no mail address" ;;
esac
case $maintainer in
  *@localhost*) fail "Maintainer '$maintainer' is on localhost" ;;
esac
field Description | grep -q 'JSON Lines' || fail "Description does not say what the tool does"

# Contents: the command, its manual page, completions and documents, nothing
# outside /usr.
dpkg-deb -c "$deb" >"$work/contents"
for file in usr/bin/strandel usr/share/man/man1/strandel.1.gz \
  usr/share/bash-completion/completions/strandel usr/share/zsh/vendor-completions/_strandel \
  usr/share/doc/strandel/changelog.gz usr/share/doc/strandel/copyright; do
  grep -Fq " ./$file" "$work/contents" || { cat "$work/contents" >&2; fail "no ./$file"; }
done
if grep -Ev ' \./(usr(/.*)?)?$' "$work/contents" >&2; then
  fail "files outside /usr"
fi

# The packaged files are this tree's.
dpkg-deb -x "$deb" "$work/root"
[ -x "$work/root/usr/bin/strandel" ] || fail "usr/bin/strandel is not executable"
version=$("$work/root/usr/bin/strandel" -version) || fail "packaged strandel -version failed"
[ "$version" = "strandel version 1.0.0" ] || fail "packaged strandel -version printed '$version'"
gzip -dc "$work/root/usr/share/man/man1/strandel.1.gz" | cmp -s - "$src/man/strandel.1" ||
  fail "packaged manual page differs from man/strandel.1"
cmp -s "$work/root/usr/share/bash-completion/completions/strandel" "$src/completions/strandel.bash" ||
  fail "packaged bash completion differs from completions/strandel.bash"
cmp -s "$work/root/usr/share/zsh/vendor-completions/_strandel" "$src/completions/_strandel" ||
  fail "packaged zsh completion differs from completions/_strandel"
copyright="$work/root/usr/share/doc/strandel/copyright"
grep -q '^License: Expat$' "$copyright" || fail "copyright does not name the Expat (MIT) license"
grep -q '^Copyright: 2026 the strandel project$' "$copyright" || fail "copyright has no Copyright field"
# The license text, each line indented by one blank and empty lines as " .".
sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE" | sed 's/^$/./; s/^/ /' >"$work/license"
sed -n '/^ Permission is hereby granted/,$p' "$copyright" | cmp -s - "$work/license" ||
  fail "copyright does not end with the text of LICENSE"
gzip -dc "$work/root/usr/share/doc/strandel/changelog.gz" | head -n 1 |
  grep -q '^strandel (1\.0\.0) ' || fail "changelog does not begin with an entry for 1.0.0"

# The packaged command is hardened as the build's is (when it is a
# hardened Release build and hardening-check is installed).
status=0
sh "$src/tests/package/check_hardening.sh" "$build" "$work/root/usr/bin/strandel" \
  >"$work/hardening.log" 2>&1 || status=$?
case $status in
  0) echo "check_deb: the packaged command passes hardening-check" ;;
  77) tail -n 1 "$work/hardening.log" ;;
  *) cat "$work/hardening.log" >&2; fail "the packaged command fails hardening-check" ;;
esac

# Debian's own checks: no error and no warning. Its notes (I:) are allowed.
if ! command -v lintian >/dev/null 2>&1; then
  echo "check_deb: $(basename "$deb") ok, but lintian not found: not linted (skipped)"
  exit 77
fi
# lintian's status also catches a run that failed before reporting anything.
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  grep -Eq '^[EW]: ' "$work/lintian.log"; then
  cat "$work/lintian.log" >&2
  fail "lintian reports errors or warnings"
fi

echo "check_deb: $(basename "$deb") ok, lintian clean"
