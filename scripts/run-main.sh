#!/usr/bin/env bash
# Installs, builds and runs the main job: the GDB server on the emulated
# Cortex-M4, reached through its own libraries, and a stock gdb-multiarch in
# batch mode connected with target extended-remote (tests/mainjob/session.gdb:
# load of the test firmware into the erased flash, a break at main, a step,
# registers and variables, a breakpoint on kvfw_add). gdb's transcript is
# printed and checked against tests/mainjob/session.expected; SIGINT then
# stops the server ("Target Disconnected.", exit code 0).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=$(bash scripts/build.sh | tail -n 1)

bash tests/mainjob/gdb_session.sh "$dir"
