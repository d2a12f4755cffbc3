#!/usr/bin/env bash
# Steps it, ite, itt and itete blocks (it_blocks.S beside this script) with
# gdb-multiarch on qemu's mps2-an386 and on the GDB server of a build on the
# emulated Cortex-M4: the PC (from the block's start) and r0, r1 after each
# stepi must be the same on both, one stop for every instruction.
#
#   tests/gdbtestsuite/it_blocks_test.sh [build folder]   KV_GDB, KV_QEMU, KV_IT_BLOCKS_PORT (a free one)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/emulated-server-folder.sh
source "$here/../../scripts/emulated-server-folder.sh"
build=$(realpath "${1:-$here/../../build}")
gdb=${KV_GDB:-gdb-multiarch}
qemu=${KV_QEMU:-qemu-system-arm}
# shellcheck source=tests/gdbtestsuite/free_port.sh
source "$here/free_port.sh"
port=${KV_IT_BLOCKS_PORT:-$(free_server_port)}
qemu_port=$(free_port)
readonly steps=16 seconds=60

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

link() {
  printf 'ENTRY(it_blocks)\nSECTIONS { . = %s; .text : { KEEP(*(.vectors)) *(.text*) } }\n' "$2" >"$work/$1.ld"
  arm-none-eabi-gcc -mcpu=cortex-m4 -mthumb -nostdlib -Wl,--no-warn-rwx-segments -T "$work/$1.ld" \
    "$here/it_blocks.S" -o "$work/$1.elf"
}

# One line per stepi: offset of the PC from it_blocks, r0, r1.
step_lines() {
  local elf=$1 port=$2 prepare=("${@:3}") commands=() n
  for ((n = 0; n < steps; ++n)); do
    commands+=(-ex stepi -ex 'printf "step %d %d %d\n", $pc - (int) it_blocks, $r0, $r1')
  done
  timeout "$seconds" "$gdb" -batch -nx -ex "target remote :$port" "${prepare[@]}" "${commands[@]}" "$elf" 2>&1 |
    grep '^step ' || true
}

# A busy machine (the whole suite in parallel) can take many seconds to start either.
wait_for_port() {
  local tenth
  for ((tenth = 0; tenth < 300; ++tenth)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

link qemu 0
link server 0x20000000

"$qemu" -M mps2-an386 -nographic -monitor none -serial none -kernel "$work/qemu.elf" -S -gdb "tcp::$qemu_port" &
pids+=($!)
mkdir "$work/server"
emulated_server_folder "$build" "$work/server"
"$work/server/kvgdbserver_console" "${emulated_server_arguments[@]}" "-serverport=$port" >"$work/server.txt" 2>&1 &
pids+=($!)
wait_for_port "$qemu_port" || { echo "it blocks: qemu did not start" >&2; exit 1; }
for ((tenth = 0; tenth < 300; ++tenth)); do
  grep -q "^All Servers Running" "$work/server.txt" && break
  sleep 0.1
done
grep -q "^All Servers Running" "$work/server.txt" || { echo "it blocks: the server did not start" >&2; cat "$work/server.txt" >&2; exit 1; }

step_lines "$work/qemu.elf" "$qemu_port" >"$work/qemu.steps"
step_lines "$work/server.elf" "$port" -ex load -ex 'set $pc = it_blocks' >"$work/server.steps"
echo "== qemu, then the server: offset r0 r1 after each stepi"
paste "$work/qemu.steps" "$work/server.steps"
[ "$(wc -l <"$work/qemu.steps")" -eq "$steps" ] || { echo "it blocks: qemu gave no $steps steps" >&2; exit 1; }
cmp -s "$work/qemu.steps" "$work/server.steps" || {
  echo "it blocks: the server steps differently" >&2
  cat "$work/server.txt" >&2
  exit 1
}
echo "== it blocks stepped as on qemu"
