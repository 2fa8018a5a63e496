#!/bin/bash
# Installs the build into a scratch prefix, checks that both shell
# completions land in their standard places, and checks what the installed
# bash completion offers on a few command lines.
#
#   tests/package/check_completion.sh [BUILD_DIR]   (default: build/release)
#
# CMAKE names the cmake program (default: cmake).
set -u

src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$src/build/release}" && pwd)
cmake=${CMAKE:-cmake}

work=$(mktemp -d "${TMPDIR:-/tmp}/strandel-completion-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "check_completion: $*" >&2
  failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "check_completion: cmake --install failed" >&2; exit 1; }
bash_file="$work/prefix/share/bash-completion/completions/strandel"
zsh_file="$work/prefix/share/zsh/vendor-completions/_strandel"
[ -f "$bash_file" ] || fail "no share/bash-completion/completions/strandel"
[ -f "$zsh_file" ] || fail "no share/zsh/vendor-completions/_strandel"
head -n 1 "$zsh_file" | grep -qx '#compdef strandel' || fail "_strandel does not start with #compdef strandel"
if command -v zsh >/dev/null 2>&1; then
  zsh -n "$zsh_file" || fail "_strandel is not valid zsh"
fi

# shellcheck source=/dev/null
source "$bash_file" || { fail "sourcing the bash completion failed"; exit 1; }
complete -p strandel 2>/dev/null | grep -q -- '-F _strandel' || fail "strandel has no completion function"

# A directory with JSON files, other files, a directory and a file whose
# name looks like an option.
mkdir "$work/files" "$work/files/sub" && cd "$work/files" || exit 1
touch a.json b.txt c.jsonl -- -x.json

# offers WORD... : what the completion offers for the command line WORD...,
# whose last word is the one being completed, one item per line.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _strandel
  printf '%s\n' "${COMPREPLY[@]}"
}

# expect DESCRIPTION EXPECTED WORD... ; EXPECTED lists the offers in order,
# separated by blanks. "sorted" before it compares them in any order.
expect() {
  local what=$1 sorted=0
  shift
  [ "$1" = sorted ] && { sorted=1; shift; }
  local expected
  expected=$(printf '%s\n' $1)
  shift
  local got
  got=$(offers "$@")
  [ "$sorted" -eq 1 ] && got=$(LC_ALL=C sort <<<"$got")
  if [ "$got" != "$expected" ]; then
    fail "$what: for '$*' expected [$(echo $expected)], got [$(echo $got)]"
  fi
}

expect "options after the command name" "-h -o -version" strandel -
expect "options by prefix" "-version" strandel -v
expect "a file name for -o, whatever its extension" sorted "-x.json a.json b.txt c.jsonl sub" strandel -o ""
expect "a file name for -o=, split by bash at =" sorted "-x.json a.json b.txt c.jsonl sub" strandel -o = ""
expect "a file name for -o, by prefix" "b.txt" strandel -o b
expect "inputs: JSON files first, then the rest" "-x.json a.json c.jsonl b.txt sub" strandel ""
expect "inputs after -o FILE: JSON files first" "-x.json a.json c.jsonl b.txt sub" strandel -o out ""
expect "options still allowed after -o FILE" "-h -o -version" strandel -o out -
expect "no options after the first input" "-x.json" strandel a.json -
expect "no options after --" "-x.json" strandel -- -
expect "inputs by prefix" "sub" strandel s

if [ "$failures" -ne 0 ]; then
  echo "check_completion: $failures failed" >&2
  exit 1
fi
echo "check_completion: completions installed and offering as expected"
