#!/usr/bin/env bash
# The wine prefixes a test run shares, one per width (a prefix takes over a
# gigabyte, so each test making its own filled small disks):
#   wine_prefixes.sh create ROOT   makes ROOT/win64, and ROOT/win32 where the
#                                  32-bit loader is installed, afresh
#   wine_prefixes.sh remove ROOT   stops their wine servers and removes ROOT
# Without wine there is nothing to make: the tests that need it skip.
set -euo pipefail
mode=$1
root=$2

remove() {
  for prefix in "$root"/*; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  done
  rm -rf "$root"
}

case $mode in
  create)
    if ! command -v wine >/dev/null 2>&1; then
      echo "wine is not installed: no prefix made"
      exit 0
    fi
    # A run that was stopped may have left a prefix half made.
    remove
    mkdir -p "$root"
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    for arch in win64 win32; do
      loader=/usr/lib/wine/wine64
      [ $arch = win32 ] && loader=/usr/lib/wine/wine
      if [ ! -x $loader ]; then
        echo "$arch: no $loader, no prefix made"
        continue
      fi
      WINEARCH=$arch WINEPREFIX=$root/$arch wine wineboot --init >/dev/null 2>&1
      WINEPREFIX=$root/$arch wineserver -w
      echo "$arch: $root/$arch"
    done
    ;;
  remove)
    remove
    ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
