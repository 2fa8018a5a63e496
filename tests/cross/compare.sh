#!/bin/sh
# Converts seeded inputs of every kind (make_corpus.py) with two builds of
# the command and compares their records and messages byte for byte: a
# build for another architecture (run by an emulator) against the host's.
#
#   tests/cross/compare.sh REFERENCE TARGET [EMULATOR [ARG...]]
#
# for instance, after the static and the arm64 presets:
#   tests/cross/compare.sh build/static/strandel build/arm64/strandel \
#     qemu-aarch64 -L /usr/aarch64-linux-gnu
set -u

[ $# -ge 2 ] || { echo "usage: $0 REFERENCE TARGET [EMULATOR [ARG...]]" >&2; exit 2; }
reference=$1
target=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/strandel-cross-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$here/make_corpus.py" "$work/in" "${CROSS_CORPUS_KIB:-512}" || exit 1
failures=0
for input in "$work"/in/*; do
  name=$(basename "$input")
  "$reference" "$input" >"$work/want" 2>"$work/want.err"
  "$@" "$target" "$input" >"$work/got" 2>"$work/got.err"
  if ! cmp -s "$work/want" "$work/got" || ! cmp -s "$work/want.err" "$work/got.err"; then
    echo "compare: $name: the outputs differ" >&2
    diff "$work/want" "$work/got" | head -n 6 >&2
    diff "$work/want.err" "$work/got.err" | head -n 4 >&2
    failures=$((failures + 1))
  elif [ ! -s "$work/want" ]; then
    echo "compare: $name: no records at all" >&2
    failures=$((failures + 1))
  else
    echo "compare: $name: $(wc -l <"$work/want") identical records"
  fi
done
[ "$failures" -eq 0 ] || { echo "compare: $failures inputs differ" >&2; exit 1; }
