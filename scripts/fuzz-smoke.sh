#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly: scripts/fuzz-smoke.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
if ! command -v clang++ >/dev/null; then
  echo "fuzz-smoke: clang++ not found, skipped"
  exit 0
fi
dir=build-fuzz
# Line tables only, as in scripts/build.sh: a crash's report keeps file and line.
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DKV_FUZZ=ON -DKV_CROSS_TESTS=OFF >/dev/null
targets=$(cmake --build "$dir" --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\):.*/\1/p' | sort -u)
[ -n "$targets" ] || { echo "fuzz-smoke: no fuzz targets"; exit 0; }
cmake --build "$dir" --parallel "$(nproc)" --target $targets
failed=0
for t in $targets; do
  exe=$(find "$dir" -type f -name "$t" -perm -u+x | head -n 1)
  corpus="$dir/corpus/$t"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/$t"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  # An input that takes longer than this counts as a hang.
  if "$exe" -max_total_time="$seconds" -timeout=10 -print_final_stats=0 -artifact_prefix="$dir/" "${args[@]}" >"$dir/$t.log" 2>&1; then
    echo "fuzz $t: ok"
  else
    echo "fuzz $t: FAILED"; tail -n 30 "$dir/$t.log"; failed=1
  fi
done
exit $failed
