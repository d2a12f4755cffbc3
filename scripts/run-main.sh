#!/usr/bin/env bash
# Installs, builds and runs the main job of the day: the port table and port
# driver against the project's own emulators (a USB probe and a programmer on
# the emulated USB bus, a network programmer on loopback), then the trace-log
# demo and its debug file in clear. Everything it writes lives in one
# temporary folder that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=$(bash scripts/build.sh | tail -n 1)

support=$(mktemp -d)
emulator_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null || true
  rm -rf "$support"
}
trap cleanup EXIT
chmod 700 "$support"
cp "$dir/tests/standins/libusb/libusb-0.1.so.4" "$support/"
cat > "$support/kvemu-usb-devices.txt" <<'DEVICES'
bus=1 vid=4B56 pid=0010 release=0100 id=Kelvane,USB-TH-ARM DEMO,TH0001,REV C
bus=1 vid=4B56 pid=0001 release=0100 ip=192.168.7.9 id=Kelvane,12,HB0007,REV C
DEVICES

# The emulator runs until its standard input closes: hold a pipe open to it.
mkfifo "$support/emulator-input"
port=$((20000 + RANDOM % 20000))
"$dir/tests/emulator/sap/kvsap-emulator" --listen=127.0.0.1:$port --name=Demo-Halberd \
  <"$support/emulator-input" >"$support/emulator.out" &
emulator_pid=$!
exec 3>"$support/emulator-input"
for _ in $(seq 50); do grep -q READY "$support/emulator.out" && break; sleep 0.1; done

echo "== port table and port driver against the emulators"
"$dir/tools/kvports/kvports" --support-folder="$support" --discover=127.0.0.1 --device-port=$port \
  --open=21 --open=41
echo
echo "== trace log"
"$dir/tools/kvlog-demo/kvlog-demo" "$support/kvlog-demo.log"
echo
echo "== the debug file in clear"
"$dir/tools/kvlog-unscramble/kvlog-unscramble" "$support/kvlog-demo.log"
