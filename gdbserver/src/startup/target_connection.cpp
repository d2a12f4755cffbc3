/*
 * Opens and closes the session with the target through the bound session library.
 * open_target_connection checks that a device is chosen, then start_target_session clears
 * per-session state, hands the settings over, initialises the interface, loads the descriptions
 * and creates the kernel driver. The library must already be bound, since its functions are called
 * straight away. close_target_connection also serves as the cleanup when the descriptions fail to
 * load.
 */
#include "kv/gdbserver/target_connection.h"

#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/kernel_driver.h"
#include "kv/gdbserver/kernel_probe.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/program_folder.h"
#include "kv/gdbserver/rsp_breakpoints.h"
#include "kv/gdbserver/server_options.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/settings_requests.h"
#include "kv/gdbserver/support_files.h"
#include "kv/gdbserver/target_descriptions.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/trace_log.h"

namespace kv::gdbserver {
namespace {

constexpr u32 kArmDuv = 10;

constexpr const char* kNoDevice =
    "No Device Selected. The appropriate device name must be specified on the commandline of GDB Server or "
    "in the "
    "launch Debug Configuration if run from Eclipse.";
constexpr const char* kNoConnection =
    "The GDB Server was not able to establish a connection to the target processor. Please check your "
    "connections "
    "and power. Verify that the launch settings in the Debug Configuration are accurate.";

void library_log_sink(const char* line) { debug_log(line == nullptr ? "" : line); }

// The library receives the address of this call's own parameter, which is gone once the call
// returns.
void feature(u32 code, u32 value) { session_api().special_features(code, 1, &value); }

// What the libraries must know before they connect.
void hand_over_settings() {
  // The sink is attached before the other features, and only if a log file is open; without one
  // the library gets no sink from here.
  if (debug_log_file_open()) {
    void (*sink)(const char*) = library_log_sink;
    session_api().special_features(KV_FEATURE_ATTACH_DEBUG_OUTPUT, 1, reinterpret_cast<void*>(sink));
  }
  const ProgrammingAtStart& programming = server_options().programming;
  feature(KV_SESSION_FEATURE_SET_HOST_API_LEVEL, 2);
  feature(KV_SESSION_FEATURE_SET_NO_DELAY, 1);
  feature(KV_SESSION_FEATURE_SET_PROGRAMMING_SEQUENCE, programming.type);
  feature(KV_SESSION_FEATURE_SET_RUN_AFTER_PROGRAMMING, programming.run_after ? 1 : 0);
}

void print_library_notice() {
  feature(KV_FEATURE_STEP_OVER_START_BREAKPOINT, 0);
  const char* notice = session_api().copyright();
  write_message(MessageLevel::plain, "");
  write_message(MessageLevel::plain, notice == nullptr ? "" : notice);
  // Set only after init_interface has succeeded, because this function is called on that path
  // alone.
  target_settings().connected = true;
  write_message(MessageLevel::plain,
                "API version is " + std::to_string(session_api().get_API_version() & 0xFFFF));
  write_message(MessageLevel::plain, "");
}

}  // namespace

bool open_target_connection() {
  const std::string& device = target_settings().device_name;
  // The literal name DEFAULT counts as no selection, just like an empty name.
  if (device.empty() || device == "DEFAULT") {
    report_launch_failure(kNoDevice);
    return false;
  }
  return start_target_session(program_folder());
}

bool start_target_session(const std::string& program_folder) {
  TargetSettings& settings = target_settings();
  // Results of an earlier session must not leak into this one: the FPU flags, the connected flag,
  // the core debug information and the breakpoint failure mark are reset before the library is
  // called.
  settings.core_has_fpu.fill(false);
  settings.connected = false;
  reset_all_core_debug_info();
  breakpoint_write_failed() = false;
  hand_over_settings();
  // A return of 0 means failure. Nothing has been opened yet, so this path does not call
  // close_target_connection.
  if (session_api().init_interface(server_callback_record(), kArmDuv) == 0) {
    report_launch_failure(kNoConnection);
    return false;
  }
  print_library_notice();
  const std::string support_folder = program_folder + kSupportFilesSubfolder;
  // The lookup below stores a path only when it finds a file. Without this clear, a device lacking
  // a description would inherit the previous device's path; with it, the path stays empty and the
  // descriptions fall back to their defaults.
  device_description_path().clear();
  find_device_description(settings.device_name, support_folder,
                          [](const std::string& path) { device_description_path() = path; });
  if (!load_target_descriptions(support_folder)) {
    // The interface is already initialised here, so a failure has to close it again before
    // returning.
    close_target_connection();
    return false;
  }
  create_kernel_driver();
  return true;
}

void close_target_connection() {
  // The entry is tested before the call, so closing also works when the library offers no such
  // function or was not bound.
  if (session_api().close_interface.bound()) session_api().close_interface();
  release_kernel_probe();
  target_settings().connected = false;
  write_message(MessageLevel::plain, "Target Disconnected.");
}

}  // namespace kv::gdbserver
