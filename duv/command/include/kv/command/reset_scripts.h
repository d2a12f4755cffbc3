// Reset scripts: the device's own macro file beside its description and the
// extra scripts the user names in the settings, run after every connect and
// reset (from the back end's force into debug mode), each named in the output
// before it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::command {

enum script_file_view_mode : std::uint8_t { kvsf_full, kvsf_quiet, kvsf_silent, kvsf_dummy_last };

inline constexpr const char* kScriptFileSection = "SCRIPTFILE";

// Entry 0 and the mode from the device description just parsed.
void take_device_reset_script();
// The settings' mode and extra scripts; they replace those of an earlier call.
void load_reset_script_settings();
void run_reset_scripts();
// FALSE when the script failed (the failure is written in place of its closing line).
bool run_reset_script_file(const std::string& path, script_file_view_mode mode);

bool reset_scripts_running();
void disable_main_reset_script();
const std::vector<std::string>& reset_script_files();
script_file_view_mode reset_script_run_mode();
bool main_reset_script_enabled();

}  // namespace kv::command
