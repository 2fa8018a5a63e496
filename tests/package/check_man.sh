#!/bin/sh
# The manual page must format without a single groff warning, both for a
# UTF-8 terminal and for a plain ASCII one.
#
#   tests/package/check_man.sh          (exits 77, skipped, without groff)
set -eu

page="$(cd "$(dirname "$0")/../.." && pwd)/man/strandel.1"
command -v groff >/dev/null 2>&1 || { echo "groff not found: skipped"; exit 77; }

status=0
for device in utf8 ascii; do
  warnings=$(groff -ww -z -man -T"$device" "$page" 2>&1) || status=1
  if [ -n "$warnings" ]; then
    echo "groff -T$device:" >&2
    echo "$warnings" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "check_man: $(basename "$page") formats cleanly"
exit "$status"
