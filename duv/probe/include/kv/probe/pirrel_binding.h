// The probe-firmware library: loaded by name once per process, support
// folder first; its devices, one open device, the escape-7 packets carried
// through its special-feature entry, the version record and the bootloader
// operations of the firmware update.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kv/probe/pirrel_header.h"
#include "kv/short_str.h"
#include "kv/transport/transport_hooks.h"

namespace kv::probe {

inline constexpr std::int32_t kMaxPirrelDevices = 19;
inline constexpr std::int32_t kMaxPirrelSendLength = 56;
inline constexpr std::int32_t kMaxPirrelReceiveLength = 57;
inline constexpr std::size_t kPirrelEntryCount = 20;
inline constexpr std::string_view kPirrelLibraryV2 = "kvpirrel64v2.so";
inline constexpr std::string_view kPirrelLibraryV1 = "kvpirrelv1.so";

struct PirrelVersion {
  std::uint8_t VERSION_HW = 0;
  std::uint8_t VERSION_SW = 0;
  std::uint8_t BUILD_VER = 0;
  std::uint8_t TARGET_TYPE = 0;
  std::uint8_t FIRMWARE_TYPE = 0;
  std::uint8_t BUILD_VER_REV = 0;
  std::uint8_t BOARD_ID = 0;
  std::uint8_t PIRREL_ID = 0;
};

struct PirrelDevice {
  ShortStr255 name;
  ShortStr255 serial;
  ShortStr50 description;
  PirrelVersion version;
  bool version_known = false;
};

void external_load_pirrel_library();
void external_unload_pirrel_library();
bool load_pirrel_library(std::string_view name);
void unload_pirrel_library();
bool pirrel_library_loaded();
bool pirrel_load_attempted();

void pirrel_enumerate_usb_devices();
std::int32_t pirrel_number_of_devices();
const PirrelDevice& pirrel_device(std::int32_t n);  // 1-based
bool pirrel_open_device(std::string_view wanted);
void pirrel_close_device();
void pirrel_reset_device();
bool pirrel_device_open();
std::uint8_t pirrel_last_error_status();

bool pirrel_sendpacket(const std::uint8_t* packet, std::int32_t length);
bool pirrel_receivepacket(std::uint8_t* reply, std::int32_t& length, std::uint32_t timeout_ms);
// The class of the last packet: 0 answered here, 1 passed on, 2 refused.
std::uint8_t pirrel_last_command_class();

bool read_pirrel_version();
const PirrelVersion& pirrel_version();
// The device's architecture is the one this library drives.
bool pirrel_architecture_matches(const PirrelVersion& version);
ShortStr255 pirrel_firmware_image_pattern();
bool pirrel_bootloader_mode();

bool pirrel_bootloader_open_device_in_bootloader_mode();
bool pirrel_bootloader_reopen_last_pirrel_device_in_debug_mode();
bool erase_pirrel_flash_block(std::uint32_t first, std::uint32_t last);
bool program_pirrel_flash_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes);
bool verify_pirrel_flash_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes);

std::string_view pirrel_target_name(std::uint8_t target);
std::string_view pirrel_firmware_name(std::uint8_t firmware);

// The library's devices as the USB probe layer's driver kind 2 sees them
// (the assembly installs them with set_probe_firmware_devices).
transport::ProbeFirmwareDevices& pirrel_probe_firmware_devices();

}  // namespace kv::probe
