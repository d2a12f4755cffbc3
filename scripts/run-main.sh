#!/usr/bin/env bash
# Installs, builds and runs the main job: dbghost, a plain C host of the debug
# library, connects to the emulated Cortex-M4 running kvfw_m4 and drives one
# macro file through execute_command (HLOAD of the firmware, a breakpoint, GO
# to it, DUMP, MM, UPLOAD_SREC, EVAL). The host output is printed and compared
# with the golden transcript beside the macro file; dbghost's temporary
# folder is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=$(bash scripts/build.sh | tail -n 1)

echo "== a macro file through the debug library against the emulated Cortex-M4"
"$dir/tests/dbghost/dbghost" "$dir/duv/debugcore/libdebugcore.so" macro \
  tests/dbghost/memory_session.mac tests/dbghost/memory_session.transcript
