#!/usr/bin/env bash
# Starts the GDB server of a build against the emulated Cortex-M4: a copy of
# the program folder gets the stand-in libusb and a scripted USB probe with
# the M4 running kvfw_m4 in its support folder, so the server reaches the
# emulator through its own libraries. CTRL-C stops it; the copy is removed
# at the end and the server's exit code is the script's.
#
#   scripts/run-gdbserver-emulated.sh [more server arguments...]
#   KV_BUILD_DIR=build-san scripts/run-gdbserver-emulated.sh -serverport=2400
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/emulated-server-folder.sh
source scripts/emulated-server-folder.sh
build=$(realpath "${KV_BUILD_DIR:-build}")

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
emulated_server_folder "$build" "$folder"

status=0
"$folder/kvgdbserver_console" "${emulated_server_arguments[@]}" "$@" || status=$?
exit "$status"
