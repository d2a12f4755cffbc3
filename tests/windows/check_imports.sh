#!/usr/bin/env bash
# Checks a Windows program's file format and that it imports the named
# system calls, as objdump reads them:
#   check_imports.sh PROGRAM FORMAT MISSING-COMPILER NAME...
set -euo pipefail
program=$1
format=$2
if [ -n "$3" ]; then
  echo "$3 is not installed (scripts/install-deps.sh installs it): no Windows build to check"
  exit 1
fi
shift 3
objdump=i686-w64-mingw32-objdump
[ "$format" = pei-x86-64 ] && objdump=x86_64-w64-mingw32-objdump
if ! $objdump -f "$program" | grep -q "file format $format"; then
  echo "$program is not $format"
  exit 1
fi
imports=$($objdump -p "$program" | awk '/^The Import Tables/,/^The Export Tables|^PE File Base Relocations/' |
  awk 'NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }')
status=0
for name in "$@"; do
  if ! grep -qx "$name" <<<"$imports"; then
    echo "$program does not import $name"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$program: $format, imports $*"
exit $status
