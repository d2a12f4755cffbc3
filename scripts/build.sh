#!/usr/bin/env bash
# Configures and builds one variant: plain (build/) or --sanitize (build-san/).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-san
  # The function library's cross builds are checked in the plain pass already.
  flags=(-DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_CROSS_TESTS=OFF)
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
echo "$dir"
