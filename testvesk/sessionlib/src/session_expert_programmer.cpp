/*
 * Runs the interactive programmer on the current device, and tells whether that device offers one.
 * The run lends the device to the programming library and then hands it back to the debug library,
 * so its order matters: the programmer saves its connection settings and is unloaded before the
 * debug library reloads them and refreshes its CPU values. A flag in the session core marks the
 * whole run.
 */
#include "session_expert_programmer.h"

#include <sys/stat.h>

#include <string>

#include "download_programming.h"
#include "kv/engine/target_state.h"
#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/session/device_database.h"
#include "kv/session/forwarding.h"
#include "kv/session/prog_routines.h"
#include "kv/session/programming_options_form.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"
#include "programming_algorithm.h"
#include "session_record.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

// Clears the expert-mode flag however the run ends, so that a later
// download loads the ordinary programming library again.
class ExpertModeMark {
 public:
  ExpertModeMark() { core_ns::session_core().expert_programmer_running = true; }
  ~ExpertModeMark() { core_ns::session_core().expert_programmer_running = false; }
  // A copy would clear the flag in its own destructor while the run is still going on.
  ExpertModeMark(const ExpertModeMark&) = delete;
  ExpertModeMark& operator=(const ExpertModeMark&) = delete;
};

void reset_for_programming() {
  // A failed reset is reported but does not end the run.
  if (core_ns::prog_execute_command("RE") != 0) host_error_writeln("Error Resetting device for programming.");
}

void run_expert_programmer() {
  // Set before the library is opened, and cleared again by the early return if opening fails.
  ExpertModeMark mark;
  if (!open_programming_library()) return;
  core_ns::prog_load_connection_information_from_ini();
  reset_for_programming();
  // The result is not tested, so the window opens even without an algorithm; the load has already
  // reported its failure.
  load_programming_algorithm();
  core_ns::prog_show_main_window();
  reset_for_programming();
  core_ns::prog_save_connection_information_to_ini();
  core_ns::unload_prog_library();
  core_ns::forward_load_connection_information_from_ini();
  core_ns::forward_internal_refresh_cpu_values();
  start_at_reset_vector(true);
  engine::push_target_state(engine::tgt_Reset, "");
}

}  // namespace

bool expert_programmer_available() {
  const core_ns::SessionCore& core = core_ns::session_core();
  const core_ns::DeviceRecord* device =
      core_ns::device_by_number(static_cast<std::int32_t>(core.Current_device_number));
  if (core.current_debug_mode != core_ns::DUV || device == nullptr) return false;
  const std::string name = trim_string(text_of(device->interactive_programming_library));
  // The name is checked before it is joined to the support folder, so only a plain library name
  // gets that far.
  if (name.empty() || !core_ns::plain_library_name(name)) return false;
  struct stat info {};
  // No slash is added here, so support_folder has to end with one.
  return ::stat((core.support_folder + name).c_str(), &info) == 0;
}

void expert_mode_programmer(std::uint32_t user_value, std::uint32_t) {
  // Menu entries chosen while the session is closing are ignored.
  if (core_ns::session_core().closing) return;
  if (user_value == kExpertProgrammerEntry) run_expert_programmer();
  if (user_value == kProgrammingOptionsEntry) core_ns::Programming_Options_Dialog(session_record().state);
}

}  // namespace kv::sessionlib
