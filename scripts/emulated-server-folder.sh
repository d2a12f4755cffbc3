# shellcheck shell=bash
# Sourced by the scripts that run the GDB server of a build on the emulated
# Cortex-M4. emulated_server_folder BUILD FOLDER [erased] copies BUILD's program
# folder into FOLDER and gives it the stand-in libusb and a scripted USB probe
# with the M4 running kvfw_m4 (its flash erased with "erased", for a client
# that loads the firmware) in its support folder, so the server reaches the
# emulator through its own libraries.
emulated_server_folder() {
  local build=$1 folder=$2 flash=${3:-}
  local standin=$build/tests/standins/libusb/libusb-0.1.so.4
  local firmware=$build/tests/firmware/kvfw_m4.bin
  local file
  for file in "$build/kvgdbserver/kvgdbserver_console" "$standin" "$firmware"; do
    [ -f "$file" ] || { echo "missing $file: build first (scripts/build.sh)" >&2; return 2; }
  done
  cp -r "$build/kvgdbserver/." "$folder/"
  cp "$standin" "$folder/dbgplug/Kelvane/libusb-0.1.so.4"
  local device="model=usb-probe-m4 firmware=$firmware"
  [ "$flash" = erased ] && device="model=usb-probe-m4"
  echo "$device" >"$folder/dbgplug/Kelvane/kvemu-usb-devices.txt"
}

# The server's arguments for the emulated M4 behind the scripted probe.
# shellcheck disable=SC2034 # used by the scripts that source this file
emulated_server_arguments=(-startserver -device=Kvtest_K4_M4_test -interface=USBTETHRA -port=USB1)
