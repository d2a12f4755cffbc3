#!/usr/bin/env bash
# Installs every package the build, the tests and the oracles need (Debian 12).
set -euo pipefail
packages=(
  cmake ninja-build g++ clang clang-format-14 libgtest-dev libgmock-dev libbenchmark-dev
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi
  gcc-arm-linux-gnueabihf gcc-aarch64-linux-gnu libc6-dev-armhf-cross libc6-dev-arm64-cross
  qemu-user qemu-system-arm
  libunicorn-dev libusb-0.1-4 libusb-1.0-0
  gdb-multiarch gdb-source dejagnu llvm-14 lld srecord zlib1g-dev python3-crcmod nlohmann-json3-dev
  tshark iproute2
  libfftw3-dev libopenblas-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The 32-bit part of wine runs the 32-bit Windows builds (port access, .mexw32
# plug-ins). It needs the i386 architecture, which not every package source
# serves: without it the 32-bit wine tests report themselves skipped and
# everything else goes on.
install_wine32() {
  local SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed' && return 0
  local added=0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386 || return 1
    added=1
  fi
  if $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq wine32:i386; then
    return 0
  fi
  # Leave the package lists as they were when the source has no i386 packages.
  if [ "$added" = 1 ]; then
    $SUDO dpkg --remove-architecture i386 && $SUDO apt-get update -qq || true
  fi
  return 1
}
if ! install_wine32; then
  echo "install-deps: the 32-bit wine (wine32) is not served here; the 32-bit Windows tests will be skipped"
fi
