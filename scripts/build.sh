#!/usr/bin/env bash
# Configures and builds one variant: plain (build/) or --sanitize (build-san/).
set -euo pipefail
cd "$(dirname "$0")/.."
# Line tables only, compressed: the sanitizers' reports keep file and line,
# where full debug information made the two builds take 18 GB of disk.
debug="-g1 -gz"
compress=-Wl,--compress-debug-sections=zlib
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 $debug -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 $debug -DNDEBUG")
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-san
  # The function library's cross builds are checked in the plain pass already. Assertions on, at
  # the sanitizers' own -O1: unoptimised, the instrumented programs were twice as large.
  flags=(-DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_CROSS_TESTS=OFF "-DCMAKE_C_FLAGS_DEBUG=-O1 $debug"
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 $debug")
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" -DCMAKE_EXE_LINKER_FLAGS=$compress -DCMAKE_SHARED_LINKER_FLAGS=$compress \
  -DCMAKE_MODULE_LINKER_FLAGS=$compress >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
echo "$dir"
