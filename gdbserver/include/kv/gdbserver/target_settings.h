// The server's settings model: what the command line, the monitor commands
// and the libraries' settings requests read and write. One record per
// process; the connection code adds the per-core parts it needs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kv::gdbserver {

struct PreserveRange {
  bool active = false;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

struct ClockSettings {
  std::int32_t fast = 4;                // FREQ_FX
  std::int32_t on_board_jtag = 0;       // FREQ_KESSUM, never set from -speed
  std::int32_t normal = 0;              // FREQ_NORMAL
  std::int32_t programmer = 0;          // FREQ_HALBERD
  std::int32_t trace_probe = 0;         // FREQ_QUIVER
  std::int32_t on_board_interface = 0;  // FREQ_LUMET
};

inline constexpr std::int32_t kMaxCores = 15;
template <typename T>
using PerCore = std::array<T, kMaxCores>;  // index core - 1

struct TargetSettings {
  std::string device_name = "DEFAULT";
  std::string port_text = "21";
  bool port_given = false;
  std::string port_name;
  bool port_name_given = false;
  bool use_swd = true;
  std::int32_t reset_delay_ms = 0;
  ClockSettings clocks;
  PerCore<bool> core_has_fpu{};  // its target description names "fpscr"
  bool connected = false;
  PerCore<std::string> memory_map_files;
  std::array<PreserveRange, 3> preserve_ranges{};
  bool trim = false;
  bool custom_trim = false;
  std::uint32_t trim_reference_frequency = 0;
  bool partitioning = false;
  std::uint32_t partition_parameter = 0;
  bool preserve_partitioning = false;
  std::string kernel_name = "freertos";
  PerCore<std::string> core_types;  // lower case, from the device description
  bool multiload_active = false;    // one download open across several loads
};

TargetSettings& target_settings();

// The session library's current core when it is 0..14, else 1.
std::int32_t current_core();
// Asks the session library to make `core` (counted from 1) the current core.
void select_core(std::int32_t core);

// The support-files folder below the program folder, before its fall-backs.
inline constexpr const char* kSupportFilesSubfolder = "dbgplug/Kelvane/supportFiles_ARM/";

}  // namespace kv::gdbserver
