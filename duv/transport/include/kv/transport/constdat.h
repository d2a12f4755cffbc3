// The connection settings: which probe to open and how to drive it, kept as
// process-wide values and loaded and saved as keys of the host's settings
// store (sections STARTUP, STARTUP12, FRDBG, KVDEBUG and PORT).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/short_str.h"

namespace kv::transport {

inline constexpr std::uint8_t kDebugModeSwd = 4;
inline constexpr std::uint8_t kDebugModeJtag = 2;
inline constexpr std::uint32_t kDefaultTraceBufferSize = 0x20000;

struct ConnectionSettings {
  bool user_specified_daisy_chain = false;
  std::int32_t jtag_numbits_pre_ir = 0;
  std::int32_t jtag_tap_num = 0;
  std::uint16_t io_delay_cnt = 1;
  std::uint8_t show_hstep_assembly_details_new = 0;
  std::uint8_t frdbg_connect = 0;
  std::uint8_t eclipse_show_connection_assistant = 1;
  std::uint16_t reset_delay = 0;
  std::uint16_t port_number = 0;
  ShortStr255 port_name;
  std::int32_t interface_selection = 0;
  std::uint8_t use_halberdpro_relays = 0;
  std::uint8_t halberdpro_poweroffonexit = 0;
  std::uint32_t halberdpro_currentvoltage = 128;
  std::uint32_t halberdpro_powerdowndelay = 250;
  std::uint32_t halberdpro_powerupdelay = 250;
  std::uint32_t tethra_powerupdelay = 1000;
  std::uint32_t tethra_powerdowndelay = 250;
  std::uint8_t force_mass_erase = 0;
  std::uint8_t debug_mode = kDebugModeSwd;
  std::uint32_t trace_buffer_size = kDefaultTraceBufferSize;
  ShortStr255 cpu_target_type_name;
};

ConnectionSettings& connection_settings();
// The settings file name that every settings routine is handed.
ShortStr255 settings_file_name();

void load_connection_settings();
void save_connection_settings();
// The unit's end, when the library unloads (its assembly's finish calls it):
// the settings are saved through the host, then the device names go.
void finish_connection_settings();
// The device names a connection offers, from the unit's start to its end:
// the single entry kAutodetectDeviceName.
inline constexpr std::string_view kAutodetectDeviceName = "ARM Processor - Autodetect";
const std::vector<std::string>& connection_device_names();
void load_daisy_chain_settings();
void set_cpu_target_type_name(std::string_view name);

// 1 for kind 1, 2 for kinds 2..7, 0 otherwise.
std::int32_t interface_class_of(std::int32_t interface_kind);
// The delay count of a speed index of the connection assistant's list.
std::int32_t speed_index_to_delay(std::int32_t value);
void store_frequency_setting(std::int32_t interface_kind, std::int32_t port, std::int32_t value);
std::uint32_t frequency_for_port(std::int32_t interface_kind, std::int32_t port);

// Trace buffer size of index 1..6 (any other index: the smallest), and back
// (any other size: 1).
std::uint32_t trace_buffer_size_of_index(std::int32_t index);
std::int32_t trace_buffer_index_of_size(std::uint32_t size);

}  // namespace kv::transport
