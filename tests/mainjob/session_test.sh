#!/usr/bin/env bash
# The main job's GDB session as a test: on a port of its own and, where the
# system allows it, in an IPC namespace of its own, so that servers of other
# test runs on this machine do not meet it in the running-server registry.
set -euo pipefail
# shellcheck source=tests/gdbtestsuite/free_port.sh
source "$(dirname "$0")/../gdbtestsuite/free_port.sh"
KV_SERVER_PORT=$(free_server_port)
export KV_SERVER_PORT
session=$(dirname "$0")/gdb_session.sh
if unshare --ipc true 2>/dev/null; then exec unshare --ipc bash "$session" "$@"; fi
exec bash "$session" "$@"
