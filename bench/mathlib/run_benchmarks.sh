#!/usr/bin/env bash
# Prints the function library's benchmark tables in one run, as Markdown:
#   bench/mathlib/run_benchmarks.sh BUILD_DIR
# the accuracy table against double-precision libm, the instructions per call
# on every target core under qemu (the build configured with
# -DKV_MATHLIB_COUNT_BENCH=ON), and the FFTs, FIR and products against FFTW
# and OpenBLAS on the host.
set -euo pipefail
here=$(dirname "$0")
build=${1:?usage: run_benchmarks.sh BUILD_DIR}
bench=$build/bench/mathlib
for program in telvo_accuracy_table sirno_peer_bench; do
  if [ ! -x "$bench/$program" ]; then
    echo "run_benchmarks: $bench/$program is not built" >&2
    exit 1
  fi
done

echo "## Accuracy against double-precision libm"
echo
"$bench/telvo_accuracy_table" 2>/dev/null
echo
echo "## Instructions per call on the target cores"
echo
python3 "$here/count_instructions.py" "$build"
echo
echo "## Against FFTW and OpenBLAS on the host ($(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1))"
echo
"$bench/sirno_peer_bench" 2>/dev/null | sed -n '/^| workload/,$p'
