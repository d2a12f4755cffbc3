// The device description parser: one INI file (section "runControl") that
// fills armDeviceSettingsType and the per-core settings records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::arm {

inline constexpr const char* kDdfSection = "runControl";

// The debug engine's reset-script state set from the device's ".mac" companion.
struct DeviceMacroState {
  std::int32_t reset_script_run_mode = 0;
  bool device_macro_present = false;
  std::string reset_script;  // entry 0 of the reset-script list
};
const DeviceMacroState& device_macro_state();

// The ".mac" file beside a DDF: the file's ".ddf" extension (any case)
// replaced; empty when the file name has no such extension.
std::string ddf_companion_macro_path(std::string_view ddf_path);

// Reads one DDF. A missing file leaves every key at its default; a count
// beyond what its record holds (cores, ranges, init writes, a vector core's
// number, CUs and first CU) is refused with an error line and ends the parse (values
// read before it stay).
void parse_device_description(const std::string& path);
// The key reading alone, from text (no companion or discovery handling).
void parse_device_description_text(std::string_view text);

// A DDF name from the host: only a plain file name inside `support_folder` is
// loaded; a name with "/" or ".." is refused with an error line (false).
bool load_device_description(std::string_view support_folder, std::string_view name);

}  // namespace kv::arm
