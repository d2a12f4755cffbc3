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
build=$(realpath "${KV_BUILD_DIR:-build}")
standin=$build/tests/standins/libusb/libusb-0.1.so.4
firmware=$build/tests/firmware/kvfw_m4.bin
for file in "$build/kvgdbserver/kvgdbserver_console" "$standin" "$firmware"; do
  [ -f "$file" ] || { echo "missing $file: build first (scripts/build.sh)" >&2; exit 2; }
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp -r "$build/kvgdbserver/." "$folder/"
cp "$standin" "$folder/dbgplug/Kelvane/libusb-0.1.so.4"
echo "model=usb-probe-m4 firmware=$firmware" >"$folder/dbgplug/Kelvane/kvemu-usb-devices.txt"

status=0
"$folder/kvgdbserver_console" -startserver -device=Kvtest_K4_M4_test -interface=USBTETHRA -port=USB1 "$@" ||
  status=$?
exit "$status"
