// The probe's firmware: its interface revision (the version block in the
// probe's memory, or the image query of the extended firmware), its stored
// images, the update switch, the target type and the programmer link, and
// the reset line as the probe sees it. The refusals of hardware that lacks
// a command are debug-log lines with a fixed result.
#pragma once

#include <cstdint>

#include "kv/short_str.h"

namespace kv::unitwin {

inline constexpr std::uint8_t kNoChecksumRevision = 255;
inline constexpr std::uint32_t kCableStatusWord = 111;
inline constexpr std::uint16_t kResetLatchBit = 0x2000;

// 128 on a universal or universal FX probe of the USB driver kit, else 0:
// added to the sub-codes 16 and 21.
std::uint32_t probe_command_offset();

void HALBERDPRO_INITIALIZATION();
void switch_to_updated_firmware();
void SET_TARGET_TYPE(std::uint8_t type);
// Reads the version block "M.mm" at `address` of the probe's memory into the
// interface revision; a block without its checksum word gives 255.255, "XXX".
void Check_cable_version(std::uint32_t address);
// Three digits, or "XXX"; three blanks before the first version read.
const ShortStr<10>& interface_version_text();
std::uint8_t get_upgrade_crc8();
// The probe answers the image query (sub-code 162); the link keeps the state
// it had before the query.
bool detect_extended_firmware();
bool extended_firmware();
void set_extended_firmware(bool present);
// Versions above 9999 read as 0.
std::uint32_t read_firmware_image_version(std::uint8_t image_kind);
struct FirmwareImageInfo {
  std::uint32_t value = 0;
  std::uint32_t second_value = 255;
  ShortStr<8> text;
};
std::uint32_t get_firmware_image_info(std::uint8_t image_kind);
const FirmwareImageInfo& firmware_image_info();
// With extended firmware the revision is image 4's version / 100 and mod 100.
void read_interface_revision();
bool probe_query_flag();

enum class KVResetState : std::uint8_t { KVResetIsLow = 0, KVResetOccured = 1, KVResetIsHigh = 2 };
void clear_reset_flag();
// A target known to be unpowered counts as held in reset.
KVResetState read_reset_state();

}  // namespace kv::unitwin
