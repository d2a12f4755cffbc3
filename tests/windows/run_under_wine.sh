#!/usr/bin/env bash
# Runs a Windows program of the tests under wine, in the prefixes that
# wine_prefixes.sh made for the run under ROOT:
#   run_under_wine.sh tests ROOT PROGRAM [MISSING-COMPILER]
#       the 64-bit test program; its exit status is the test's.
#   run_under_wine.sh probe32 ROOT PROGRAM [MISSING-COMPILER]
#       the 32-bit parallel-port access must answer "not available" (38)
#       under WOW64 in a 64-bit prefix and "open failed" (39) in a 32-bit one.
# Exits 77 (skipped) when wine, or the wine loader of the program's width,
# is missing; a program that printed nothing fails.
set -euo pipefail
mode=$1
root=$2
program=$3
if [ -n "${4:-}" ]; then
  echo "$4 is not installed (scripts/install-deps.sh installs it): no Windows build to run"
  exit 1
fi
if ! command -v wine >/dev/null 2>&1; then
  echo "SKIPPED: wine is not installed"
  exit 77
fi

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# run_probe ARCH EXPECTED: runs the probe in the prefix of that width.
run_probe() {
  local output
  # Windows programs end their lines with CR LF.
  output=$(WINEARCH=$1 WINEPREFIX=$root/$1 wine "$program" 2>/dev/null | tr -d '\r') || true
  echo "$1 prefix: $output"
  if ! grep -qx "$2" <<<"$output"; then
    echo "expected in the $1 prefix: $2"
    exit 1
  fi
}

# Debian's wine starts the programs of a width only through that width's
# loader (the 32-bit one comes with wine32). Without it the run is skipped;
# with it, a program that prints nothing or fails is a failure.
require_loader() {
  if [ ! -x "$1" ]; then
    echo "SKIPPED: wine cannot start $2-bit programs here ($3); the $2-bit build is only compiled and checked"
    exit 77
  fi
}

case $mode in
  tests)
    require_loader /usr/lib/wine/wine64 64 "no 64-bit wine loader"
    status=0
    output=$(WINEPREFIX=$root/win64 wine "$program" 2>&1) || status=$?
    printf '%s\n' "$output"
    if [ -z "$output" ]; then
      echo "the program printed nothing (status $status)"
      exit 1
    fi
    exit $status
    ;;
  probe32)
    require_loader /usr/lib/wine/wine 32 "the 32-bit wine, wine32, is not installed"
    run_probe win64 "wow64=1 open=38 map=33 bios=38 control=38"
    run_probe win32 "wow64=0 open=39 map=33 bios=38 control=38"
    ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
