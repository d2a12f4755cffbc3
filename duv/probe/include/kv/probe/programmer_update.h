// The stand-alone programmer's firmware update through its own command set:
// its flash is unlocked and erased by numbered blocks and programmed by
// address. The classic image goes into the main area behind an 8-byte
// trailer (byte count, CRC); the newer image takes the kernel path (the
// intermediate kernel in the main area, then the primary kernel, the check
// of the manufacturing image, then the main image laid out in up to two
// regions behind a region table); every successful update ends with the
// logic (FPGA) design. Every image is checked whole before its first erase.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kv::probe {

// Image address a is programmed at a - 0x0FF70000 (modulo 2^32): 0x400 lands at 0xF0090400.
inline constexpr std::uint32_t kProgrammerAddressOffset = 0x0FF70000;
std::uint32_t programmer_device_address(std::uint32_t image_address);

// CRC-32 of the trailers and region checks: the IEEE polynomial reflected,
// start 0, no final inversion; `crc` carries a CRC over earlier bytes on.
std::uint32_t programmer_crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// Version texts in natural order: runs of digits compare as numbers, the
// rest character by character, so "8.2" < "8.16" and "9.9" < "10.0".
// Negative, zero or positive like a three-way comparison.
int compare_version_texts(std::string_view a, std::string_view b);

// Whether the kernel path rewrites the kernels first, by model and the
// programmer's firmware version text.
enum class KernelUpdate : std::uint8_t { none, without_unlock, with_unlock };
KernelUpdate kernel_update_for(std::int32_t model, std::string_view firmware_version_text);

// The update steps; each writes its status lines and returns false after a
// failure line.
bool write_programmer_classic_image();
bool run_programmer_kernel_path();
bool update_programmer_fpga();

}  // namespace kv::probe
