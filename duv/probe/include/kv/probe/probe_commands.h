// The probe-control commands: SWD or JTAG, target power, shift speed, the
// emulated parallel-cable registers, probe memory words and the firmware
// version of the probe.
#pragma once

#include <cstdint>
#include <span>

#include "kv/short_str.h"

namespace kv::probe {

// Image kinds of the extended-firmware query.
enum class Universal_Framework_Section : std::uint8_t {
  MicroBoot = 0,
  BootLoader = 1,
  BootLoaderPP = 2,
  BootStrapLoader = 3,
  IntApplication = 4,
  ExtApplicationBoot1 = 5,
  ExtApplicationBoot2 = 6,
};

inline constexpr std::uint8_t kProbeEscapeControl = 7;
inline constexpr std::uint8_t kProbeEscapeMemory = 4;
inline constexpr std::uint16_t kSwdConfirmed = 0x1111;
inline constexpr std::uint32_t kMaxCommandAttempts = 3;

struct ProbeVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

// A stand-alone programmer's answer to the extended-firmware query.
struct ExtendedFirmwareInfo {
  std::uint32_t version = 0;
  std::uint8_t second_version = 255;
  ShortStr255 image_text;
};

std::uint8_t interface_major_rev();
std::uint8_t interface_minor_rev();
void set_interface_revisions(std::uint8_t major, std::uint8_t minor);
bool extended_probe_firmware();
void set_extended_probe_firmware(bool on);
bool target_power_on();
std::uint8_t current_shift_speed();

// A USB probe driven through the probe-firmware library.
bool probe_driven_by_library();
// A USB probe of the driver-kit kind and subtype FX: it switches target power
// and carries probe logic beside its firmware.
bool fx_kit_probe();

std::uint32_t max_probe_packet_size();

bool set_swd_mode(std::uint8_t on);
void power_up_target_command(std::uint8_t code);
void poweruptarget(std::uint8_t code);
void power_down_target();
bool is_target_power_on(std::uint8_t code);
void set_tethra_hw_shift_speed(std::uint8_t speed);
void switch_to_updated_firmware();
void probe_write_port_register(std::uint32_t address, std::uint8_t value);
std::uint8_t probe_read_port_register(std::uint32_t address);
std::uint16_t get_probe_upgrade_crc8();
std::uint16_t READ_CABLE_WORD(std::uint32_t address);

void Check_firmware_version(std::uint32_t address);
void read_interface_version();
// The programmer gave a version text that parsed at the last read_interface_version.
bool interface_version_read();
bool detect_extended_probe_firmware();
std::uint32_t read_extended_version_number(Universal_Framework_Section kind);
void read_extended_firmware_version();
ExtendedFirmwareInfo read_extended_firmware_info(Universal_Framework_Section kind);
bool probe_requests_application_update();

// The decoding rules of the replies, apart from the exchanges.
ProbeVersion version_from_block_words(std::uint16_t word1, std::uint16_t word2);
std::uint32_t extended_version_from_words(std::uint16_t w1, std::uint16_t w2);
std::uint8_t extended_version_code(Universal_Framework_Section kind);
std::uint8_t extended_info_code(Universal_Framework_Section kind);
// The reply text of the extended-firmware query: four bytes of version, then
// "number,text". False when the text cannot be converted.
bool extended_info_from_text(std::string_view text, ExtendedFirmwareInfo& info);
// A programmer's version text ("1.23"): nothing changes unless it parses.
bool version_from_text(std::string_view text, ProbeVersion& version);

}  // namespace kv::probe
