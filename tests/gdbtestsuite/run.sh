#!/usr/bin/env bash
# Runs the files of GDB's own testsuite named in files.txt (beside this script)
# against the GDB server of a build on the emulated Cortex-M4 and against qemu's
# gdbstub (qemu-system-arm -M mps2-an386), both at once, with the DejaGnu board
# kvarm.exp; each target gets the programs linked for its own memory map. Prints
# passes and fails per target, and fails when the server fails a check that qemu
# passes, unless expected-differences.txt lists that check.
#
#   tests/gdbtestsuite/run.sh [build folder] [results folder]
#       KV_GDB (gdb-multiarch), KV_QEMU (qemu-system-arm), KV_TESTSUITE_PORTS (base port, 47300),
#       KV_TESTSUITE_FILES (other files than files.txt names, separated by blanks)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/emulated-server-folder.sh
source "$here/../../scripts/emulated-server-folder.sh"
build=$(realpath "${1:-$here/../../build}")
results=${2:-}
gdb=$(command -v "${KV_GDB:-gdb-multiarch}")
export KV_QEMU=${KV_QEMU:-qemu-system-arm}
base_port=${KV_TESTSUITE_PORTS:-47300}
readonly tarball=/usr/src/gdb.tar.xz
# Each file's runtest gets this long (some files wait up to 600 s for a stop).
readonly file_seconds=120

for tool in runtest arm-none-eabi-gcc "$KV_QEMU"; do
  command -v "$tool" >/dev/null || { echo "gdb testsuite: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
[ -f "$tarball" ] || { echo "gdb testsuite: $tarball is missing (package gdb-source)" >&2; exit 2; }

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

tar -xJf "$tarball" -C "$work" --wildcards '*/gdb/testsuite/*'
srcdir=$(find "$work" -maxdepth 4 -type d -path '*/gdb/testsuite' | head -n 1)
# ARM's assembler reads "@" as a comment: the section type must be spelt "%progbits".
sed -i 's/,@progbits/,%progbits/' "$srcdir/gdb.arch/thumb2-it.S"
if [ -n "${KV_TESTSUITE_FILES:-}" ]; then
  read -r -a files <<<"$KV_TESTSUITE_FILES"
else
  mapfile -t files < <(grep -v -e '^#' -e '^$' "$here/files.txt")
fi
mkdir "$work/server-folder"
emulated_server_folder "$build" "$work/server-folder"

# One target's files, one runtest each in a process group of its own, so that
# a file that hangs loses only its own checks and whatever the board left
# running ends with it.
run_target() {
  local target=$1 port=$2 objdir=$work/$1 file name status
  mkdir -p "$objdir"
  cat >"$objdir/site.exp" <<SITE
set tool gdb
set srcdir $srcdir
set host_triplet x86_64-pc-linux-gnu
set build_triplet x86_64-pc-linux-gnu
set target_triplet arm-none-eabi
set target_alias arm-none-eabi
set GDB $gdb
lappend boards_dir $here
SITE
  export KV_TESTSUITE_TARGET=$target KV_TESTSUITE_DIR=$here KV_TESTSUITE_PORT=$port
  export KV_SERVER_FOLDER=$work/server-folder
  for file in "${files[@]}"; do
    name=${file//\//-}
    mkdir -p "$objdir/$name"
    cp "$objdir/site.exp" "$objdir/$name/site.exp"
    echo "set objdir $objdir/$name" >>"$objdir/$name/site.exp"
    # runtest ends with 1 when a check failed; the comparison below judges those.
    status=0
    (cd "$objdir/$name" && setsid timeout -s KILL "$file_seconds" runtest --target_board=kvarm "$file" \
      >runtest.log 2>&1) || status=$?
    [ "$status" -le 1 ] || echo "gdb testsuite: $file on the $target ended with $status" >>"$objdir/notes.txt"
    cat "$objdir/$name/gdb.sum" >>"$objdir/gdb.sum" 2>/dev/null || true
  done
}

started=$SECONDS
run_target server "$base_port" &
server_run=$!
run_target qemu "$((base_port + 50))" &
qemu_run=$!
wait "$server_run" "$qemu_run"
echo "gdb testsuite: ${#files[@]} files on both targets in $((SECONDS - started)) s"
cat "$work"/*/notes.txt 2>/dev/null || true

if [ -n "$results" ]; then
  mkdir -p "$results"
  for target in server qemu; do
    cp "$work/$target/gdb.sum" "$results/$target.sum" 2>/dev/null || true
    cat "$work/$target"/*/gdb.log >"$results/$target.log" 2>/dev/null || true
  done
fi
python3 "$here/compare_results.py" "$work/server/gdb.sum" "$work/qemu/gdb.sum" "$here/expected-differences.txt"
