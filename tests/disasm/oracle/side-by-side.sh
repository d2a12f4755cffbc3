#!/bin/sh
# Shows our A32 listing of a raw little-endian binary next to objdump's, one
# word per line, for reviewing the differences by eye (the tests compare
# with llvm-mc and objdump word by word).
#
#   side-by-side.sh LISTING_TOOL BINARY [BASE_ADDRESS]
#
# LISTING_TOOL is kvdisasm_list from the build (tests/disasm/kvdisasm_list).
set -eu
tool=$1
binary=$2
base=${3:-0}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$tool" "$binary" "$base" > "$scratch/ours"
arm-none-eabi-objdump -D -z -b binary -m arm -M reg-names-std --adjust-vma="$base" "$binary" |
    sed -n 's/^ *[0-9a-f]*:\t[0-9a-f]\{8\} \t//p' | tr '\t' ' ' > "$scratch/objdump"
paste -d '|' "$scratch/ours" "$scratch/objdump" | column -t -s '|' -o ' | '
