#!/usr/bin/env bash
# Steps it, ite, itt and itete blocks (it_blocks.S beside this script) as T32
# code with gdb-multiarch on qemu-arm, then has the debug library step the same
# code on the emulated Cortex-A core and the AArch32 core of the emulated ARMv8
# cluster (arm_it_block_steps of a build): the PC (from the block's start), r0
# and r1 after each step must be qemu's, one stop for every instruction.
#
#   tests/gdbtestsuite/it_blocks_a_profile_test.sh [build folder]   KV_GDB, KV_QEMU_ARM, KV_IT_BLOCKS_PORT (a free one)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../../build}")
gdb=${KV_GDB:-gdb-multiarch}
qemu=${KV_QEMU_ARM:-qemu-arm}
# shellcheck source=tests/gdbtestsuite/free_port.sh
source "$here/free_port.sh"
port=${KV_IT_BLOCKS_PORT:-$(free_server_port)}
stepper=$build/tests/arm/arm_it_block_steps
readonly steps=16 seconds=60
[ -x "$stepper" ] || { echo "missing $stepper: build first (scripts/build.sh)" >&2; exit 2; }

work=$(mktemp -d)
qemu_pid=
cleanup() {
  [ -n "$qemu_pid" ] && kill -KILL "$qemu_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

arm-linux-gnueabihf-gcc -mthumb -static -nostdlib -Wl,-e,it_blocks "$here/it_blocks.S" -o "$work/it_blocks.elf"
arm-linux-gnueabihf-objcopy -O binary -j .text "$work/it_blocks.elf" "$work/it_blocks.bin"

"$qemu" -g "$port" "$work/it_blocks.elf" &
qemu_pid=$!
# r1 starts as the loader left it: both sides start it at 0.
commands=(-ex 'set $r1 = 0')
for ((n = 0; n < steps; ++n)); do
  commands+=(-ex stepi -ex 'printf "step %d %d %d\n", $pc - (int) it_blocks, $r0, $r1')
done
# qemu-arm serves one connection: wait for its port without connecting.
for ((tenth = 0; tenth < 100; ++tenth)); do
  ss -Hltn "sport = :$port" | grep -q . && break
  sleep 0.1
done
timeout "$seconds" "$gdb" -batch -nx -ex "target remote :$port" "${commands[@]}" "$work/it_blocks.elf" 2>&1 |
  grep '^step ' >"$work/qemu.steps" || true
echo "== qemu-arm: offset r0 r1 after each stepi"
cat "$work/qemu.steps"
[ "$(wc -l <"$work/qemu.steps")" -eq "$steps" ] || { echo "it blocks: qemu gave no $steps steps" >&2; exit 1; }
KV_IT_BLOCKS_IMAGE=$work/it_blocks.bin KV_IT_BLOCKS_STEPS=$work/qemu.steps "$stepper"
