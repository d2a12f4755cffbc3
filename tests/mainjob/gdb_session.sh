#!/usr/bin/env bash
# The main job's GDB session: the GDB server of a build on the emulated
# Cortex-M4, and a stock gdb-multiarch in batch mode running session.gdb
# (beside this script) on the test firmware; when session.gdb loads the
# firmware, the emulated flash starts erased. Prints gdb's transcript and
# checks it, in order, against the patterns of session.expected; then stops
# the server with SIGINT, which must print "Target Disconnected." and end
# with exit code 0.
#
#   tests/mainjob/gdb_session.sh [build folder]    KV_SERVER_PORT (7224), KV_GDB (gdb-multiarch)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/emulated-server-folder.sh
source "$here/../../scripts/emulated-server-folder.sh"
build=$(realpath "${1:-$here/../../build}")
port=${KV_SERVER_PORT:-7224}
gdb=${KV_GDB:-gdb-multiarch}
elf=$build/tests/firmware/kvfw_m4.elf
readonly connect_tenths=600 gdb_seconds=30

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill -KILL "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "main job: $*" >&2
  exit 1
}

# Each pattern (an extended regular expression) matches a line after the line
# the one before it matched.
check_in_order() {
  local transcript=$1 expected=$2 from=1 pattern found
  while IFS= read -r pattern; do
    [[ -z $pattern || $pattern == \#* ]] && continue
    found=$(tail -n "+$from" "$transcript" | grep -n -E -m 1 -- "$pattern" | cut -d: -f1 || true)
    [ -n "$found" ] || fail "the transcript lacks, in its order: $pattern"
    from=$((from + found))
  done <"$expected"
}

[ -f "$elf" ] || fail "missing $elf: build first (scripts/build.sh)"
mkdir "$work/server"
flash=
grep -qx "load" "$here/session.gdb" && flash=erased
emulated_server_folder "$build" "$work/server" "$flash"
: >"$work/server.txt" # there before the server's shell opens it, for the wait below
"$work/server/kvgdbserver_console" "${emulated_server_arguments[@]}" "-serverport=$port" >"$work/server.txt" 2>&1 &
server=$!
for ((tenth = 0; tenth < connect_tenths; ++tenth)); do
  grep -q "^All Servers Running" "$work/server.txt" && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
grep -q "^All Servers Running" "$work/server.txt" || { cat "$work/server.txt"; fail "the server did not start"; }

gdb_status=0
timeout "$gdb_seconds" "$gdb" -batch -nx -ex "set remotetimeout 10" -ex "target extended-remote :$port" \
  -x "$here/session.gdb" "$elf" >"$work/gdb.txt" 2>&1 || gdb_status=$?
echo "== gdb-multiarch against the GDB server on the emulated Cortex-M4"
cat "$work/gdb.txt"

kill -INT "$server"
server_status=0
wait "$server" || server_status=$?
server=
echo "== the server's last lines"
tail -n 3 "$work/server.txt"

[ "$gdb_status" -eq 0 ] || fail "gdb-multiarch ended with $gdb_status"
check_in_order "$work/gdb.txt" "$here/session.expected"
grep -qx "Target Disconnected." "$work/server.txt" || fail "the server did not disconnect the target"
[ "$server_status" -eq 0 ] || fail "the server ended with $server_status after SIGINT"
echo "== main job passed"
