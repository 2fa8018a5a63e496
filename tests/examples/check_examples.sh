#!/bin/sh
# Runs a strandel binary on every shipped example, from the source tree with
# relative paths as the README shows them, and compares its standard output
# with NAME.expected and its standard error with NAME.stderr (or nothing),
# then once on all of them into an -o file. For the builds whose unit tests
# cannot start the command themselves: the fully static one, and a cross
# build whose command runs under an emulator.
#
#   tests/examples/check_examples.sh BINARY [EMULATOR [ARG...]]
set -u

[ $# -ge 1 ] || { echo "usage: $0 BINARY [EMULATOR [ARG...]]" >&2; exit 2; }
binary=$1
shift
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/strandel-examples-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$src" || exit 1

failures=0
checked=0
fail() {
  echo "check_examples: $*" >&2
  failures=$((failures + 1))
}

inputs=""
for input in examples/*.json examples/*.jsonl; do
  [ -f "$input" ] || continue
  inputs="$inputs $input"
  stem=${input%.*}
  status=0
  "$@" "$binary" "$input" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 0 ] || fail "$input: exit status $status"
  cmp -s "$work/out" "$stem.expected" || fail "$input: output differs from $stem.expected"
  if [ -f "$stem.stderr" ]; then
    cmp -s "$work/err" "$stem.stderr" || fail "$input: messages differ from $stem.stderr"
  else
    [ ! -s "$work/err" ] || fail "$input: unexpected messages: $(cat "$work/err")"
  fi
  checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || fail "no example inputs under $src/examples"

# All of them in one run, into a file.
: >"$work/expected"
: >"$work/expected.err"
for input in $inputs; do
  stem=${input%.*}
  cat "$stem.expected" >>"$work/expected"
  [ ! -f "$stem.stderr" ] || cat "$stem.stderr" >>"$work/expected.err"
done
# shellcheck disable=SC2086 # the example names hold no blanks
"$@" "$binary" -o "$work/all.jsonl" $inputs >"$work/out" 2>"$work/err" || fail "one run on all: exit status $?"
cmp -s "$work/all.jsonl" "$work/expected" || fail "one run on all: -o file differs"
cmp -s "$work/err" "$work/expected.err" || fail "one run on all: messages differ: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "one run on all: records on standard output despite -o"

if [ "$failures" -ne 0 ]; then
  echo "check_examples: $failures failed" >&2
  exit 1
fi
echo "check_examples: $checked examples give their expected output, also in one run into -o"
