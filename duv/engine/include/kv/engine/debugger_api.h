// What the library's exports do. The exports themselves, each with its guard
// and failure value, are the export table of duv/debugcore; init_interface
// and special_features carry their own guard here, because part of their
// work runs outside it or fails differently.
#pragma once

#include <cstdint>

#include "kv/host_records.h"

namespace kv::engine {

inline constexpr const char* kNewConfigurationText = "MCU Device Selection has been changed.";

// init_interface: stores the host's records and connects. A nil callback
// record, interface-state record or device pointer gives FALSE and a log
// line and touches nothing. The exception flag is cleared on entry; the
// result is FALSE when the user gave the connection up or an exception was caught.
bool start_session(const callback_struct_type* callbacks) noexcept;
// close_interface: the core, the probe, libusb, the probe-firmware library and the debug log.
void end_session();

// execute_command: 0 executed, 2 executed with a refresh request, -1 not
// recognised (also while the debugger's own run is in progress).
std::int32_t run_command_export(const char* line);
// internal_refresh_cpu_values: unless the core runs, cached lines stale and the PC re-read.
void refresh_cpu_values();

// save_connection_information_to_ini: the connection settings saved and the
// probe released (a USB probe closed, the network socket deactivated).
void save_connection_information();
// load_connection_information_from_ini: the probe taken back and debug mode entered again.
void load_connection_information();

// special_features: codes below KV_FEATURE_CURRENT_CORE are refused, the host's debug
// output is attached and detached here, and every other code goes to
// `rows` (the library's table). A caught exception writes two warning lines
// to the host and gives FALSE, without the exception flag.
using FeatureRows = bool (*)(std::uint32_t code, bool set_feature, void* data);
bool special_features_request(std::uint32_t code, bool set_feature, void* data, FeatureRows rows) noexcept;

}  // namespace kv::engine
