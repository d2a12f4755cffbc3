#!/usr/bin/env bash
# Installs, builds and runs every test: scripts/test-all.sh [--sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The layout check once, in the plain pass, before anything is built.
if [ "${1:-}" != "--sanitize" ]; then
  bash scripts/check-format.sh
fi
dir=$(bash scripts/build.sh "$@" | tail -n 1)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600
# GDB's own testsuite once, in the plain pass: the sanitizers add nothing to what it compares.
if [ "${1:-}" != "--sanitize" ]; then
  bash tests/gdbtestsuite/run.sh "$dir"
fi
