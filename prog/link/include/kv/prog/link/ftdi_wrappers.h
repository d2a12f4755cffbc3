// What this library adds to the shared D2XX binding: forwarders that answer
// 7 without the library, the port settings and the wrappers that apply them
// to the open device, and two listings. The library's load is the shared
// load_ftdi_library (a status line for each missing entry).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/transport/ftd2xx_abi.h"

namespace kv::prog {

inline constexpr FT_DWORD kFtOpenByDescription = FT_OPEN_BY_DESCRIPTION;

FT_STATUS call_FT_Open(std::int32_t index, FT_HANDLE& handle);
FT_STATUS call_FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t word_length, std::uint8_t stop_bits,
                                         std::uint8_t parity);
FT_STATUS call_FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flow_control, std::uint8_t xon,
                                 std::uint8_t xoff);
FT_STATUS call_FT_SetChars(FT_HANDLE handle, std::uint8_t event_char, bool event_enabled,
                           std::uint8_t error_char, bool error_enabled);
FT_STATUS call_FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t timer);

struct FtdiPortSettings {
  std::uint32_t baud_rate = 0;
  std::uint8_t word_length = 0;
  std::uint8_t stop_bits = 0;
  std::uint8_t parity = 0;
  std::uint16_t flow_control = 0;
  std::uint8_t xon = 0x11;
  std::uint8_t xoff = 0x13;
  std::uint8_t event_char = 0;
  std::uint8_t error_char = 0;
  bool event_enabled = false;
  bool error_enabled = false;
  std::string device_name;  // at most 49 characters
};
FtdiPortSettings& ftdi_port_settings();
void set_ftdi_device_name(std::string_view name);

// Each applies the settings to the open device, keeps the status as the
// last one and reports a failure under its own name.
FT_STATUS open_ftdi_by_description(std::string_view description);
FT_STATUS set_ftdi_baud_rate();
FT_STATUS set_ftdi_data_characteristics();
FT_STATUS set_ftdi_flow_control();
FT_STATUS set_ftdi_chars();
// A status line: the call's name and what the status means.
void ftdi_error_report(std::string_view name, FT_STATUS status);

// The USB-to-serial bridges ("USB <->" descriptions), or every device.
void list_ftdi_usb_bridge_devices();
void list_all_ftdi_devices();

}  // namespace kv::prog
