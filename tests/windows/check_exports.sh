#!/usr/bin/env bash
# Compares the named exports of a 64-bit Windows DLL, as objdump reads its
# export table, with a list of "ordinal name" lines:
#   check_exports.sh DLL EXPECTED [MISSING-COMPILER]
set -euo pipefail
dll=$1
expected=$2
if [ -n "${3:-}" ]; then
  echo "$3 is not installed (scripts/install-deps.sh installs it): no Windows build to check"
  exit 1
fi
dump=$(x86_64-w64-mingw32-objdump -p "$dll")
base=$(sed -n "s/.*-- Ordinal Base \([0-9]*\).*/\1/p" <<<"$dump")
actual=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
  sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' |
  awk -v base="$base" '{ print $1 + base, $2 }' | sort -n)
if ! diff <(sort -n "$expected") <(echo "$actual"); then
  echo "the exports of $dll differ from $expected (< expected, > found)"
  exit 1
fi
echo "$(wc -l <"$expected") exports at their ordinals"
