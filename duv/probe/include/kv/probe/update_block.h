// The USB probe's 16 KB update block, rewritten through the probe's own
// commands: the probe is booted into its original firmware (kept in ROM),
// the block is erased, programmed in 64-byte blocks from the image in the
// object-data list, read back, closed with a key byte and the CRC-8 checksum
// of what was programmed (in one write, so that a block with a key always
// has its checksum), and the probe is booted into the updated firmware,
// whose version must then be the image's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kv/probe/probe_commands.h"
#include "kv/short_str.h"

namespace kv::probe {

// Image addresses of the update block; the probe reads the same bytes at
// image address - kProbeWindowOffset (0x4000 to 0x7FFF).
inline constexpr std::uint32_t kUpdateWindowStart = 0xF8000;
inline constexpr std::uint32_t kUpdateWindowSize = 0x4000;
inline constexpr std::uint32_t kProbeWindowOffset = 0xF4000;
inline constexpr std::uint32_t kUpdateKeyAddress = 0xFBFFE;
inline constexpr std::uint8_t kUpdateKey = 0x88;
inline constexpr std::uint32_t kUpdateProgramBlock = 64;
inline constexpr std::uint16_t kFirstUpdatePage = 64;
inline constexpr std::uint16_t kLastUpdatePage = 95;
inline constexpr std::uint16_t kUpdatedVersionAddress = 0x4058;
inline constexpr std::uint16_t kOriginalVersionAddress = 0xC058;

using UpdateWindow = std::array<std::uint8_t, kUpdateWindowSize>;

std::uint16_t read_update_word(std::uint16_t address);
void read_update_block(std::uint16_t address, std::uint8_t count, std::uint8_t* buffer);
// The running firmware's version text as a number: "9.16" gives 916.
std::uint16_t read_probe_firmware_version();
// A version text of two words ("9." and "16") as that number.
std::uint16_t version_text_number(std::uint16_t w1, std::uint16_t w2);
// The version text that an image for the block carries where the probe reads its own.
std::uint16_t update_image_version(const UpdateWindow& window);
ProbeVersion read_probe_firmware_version_at(std::uint16_t address);
void boot_probe_original_firmware();
void boot_probe_updated_firmware();
bool probe_link_lost();
// "Tethra Cable Rom Versions - " with the updated and the original version texts.
std::string rom_version_line();
// CRC-8 (polynomial 0x07, start 0) from the key byte down to the start of the
// block, the checksum byte itself left out.
std::uint8_t update_block_checksum(const UpdateWindow& window);

// Whether the image in the object-data list can be written into the update
// block of the open probe; `reason` tells why not. Checked before anything
// is erased.
bool image_fits_update_window(std::string& reason);
// Steps 4 and 8 of an update attempt; false after the failure's status line.
bool prepare_usb_probe_update();
bool rewrite_usb_probe_update_block();

}  // namespace kv::probe
