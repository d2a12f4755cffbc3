// init_interface and close_interface.
#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"
#include "kv/engine/connection_services.h"
#include "kv/engine/debugger_api.h"
#include "kv/engine/export_guard.h"
#include "kv/engine/host_interface.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_connection.h"
#include "kv/engine/target_state.h"
#include "kv/gui_decl.h"
#include "kv/host_record_binding.h"
#include "kv/probe/connection_assistant.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/trace_log.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/usb/wdusb_decl.h"

using kv::arm::arm_close_core;
using kv::arm::arm_set_default_device_settings;
using kv::arm::core_runtime;
using kv::arm::kMaxCores;
using kv::arm::NotConnected;
using kv::arm::set_host_prompts_allowed;
using kv::arm::set_selected_device_name;
using kv::probe::external_unload_pirrel_library;
using kv::probe::set_assistant_target;
using kv::probe::set_connection_assistant_enabled;

namespace kv::engine {
namespace {

constexpr const char* kArchitectureName = "ARM";
constexpr const char* kArchitectureKey = "ARCHARM";

// Always returns false, so that a caller can log the reason and leave in one statement.
bool refuse(const char* why) {
  debug_log(std::string("init_interface: ") + why);
  debug_log("INIT_INTERFACE = FALSE");
  return false;
}

// What init_interface writes into the host's interface-state record.
void prepare_record(vesk_data_struct& record) {
  assign(record.architecture_name, kArchitectureName);
  record.current_architecture_type = KV_ARCHARM;
  record.field_257 = 0xFFFFFFFF;
  record.field_261 = 0;
  // Through these four pointers the host works on the same flags that the memory cache checks:
  // setting valid to 0 makes the lines stale, and so does any call that sets enabled.
  record.cache_valid = &cache_valid;
  record.cache_set_valid = &cache_set_valid;
  record.cache_enabled = &cache_enabled;
  record.cache_set_enabled = &cache_set_enabled;
}

// The lower layers learn the device and what the host allows.
void tell_device(const vesk_data_struct& record, const std::string& device) {
  set_assistant_target(device, kArchitectureKey);
  set_selected_device_name(device);
  set_host_prompts_allowed(record.ask_before_unsecure != 0);
}

void load_device_description(const std::string& device) {
  // Only a device name with an underscore has its description loaded; any other name gets the
  // default settings.
  if (device.find('_') != std::string::npos)
    connection_services().load_device_description(device);
  else
    arm_set_default_device_settings();
}

// The connection assistant is offered while init_interface connects.
class AssistantStretch {
 public:
  AssistantStretch() { set_connection_assistant_enabled(true); }
  // Runs also when connecting ends in an exception, so the assistant does not stay on. It turns
  // the assistant off whatever the setting was before.
  ~AssistantStretch() { set_connection_assistant_enabled(false); }
  AssistantStretch(const AssistantStretch&) = delete;
  AssistantStretch& operator=(const AssistantStretch&) = delete;
};

void connect(const vesk_data_struct& record) {
  // Cores are numbered from 1, so kMaxCores itself is included.
  for (std::uint32_t core = 1; core <= kMaxCores; ++core) set_core_pending_flag(core, 0);
  const std::string device = selected_device_name();
  tell_device(record, device);
  push_target_state(tgt_NewConfiguration, kNewConfigurationText);
  // An abort left over from an earlier session would otherwise skip the startup connection below
  // and make start_session report failure.
  set_connection_aborted(false);
  CommandRunningStretch running;
  AssistantStretch assistant;
  load_device_description(device);
  connection_services().load_reset_script_settings();
  // Checked again because an abort may have been set since it was cleared above, while the device
  // description and the script settings were loaded.
  if (!connection_aborted()) run_startup_connection();
}

}  // namespace

// The three pointers are checked before anything is changed, so a refused call leaves the session
// flags and the host's record untouched.
bool start_session(const callback_struct_type* callbacks) noexcept {
  if (callbacks == nullptr) return refuse("no callback record");
  vesk_data_struct* record = callbacks->vesk_data_struct_ptr;
  if (record == nullptr) return refuse("no interface-state record");
  if (record->device == nullptr) return refuse("no device record");
  // One transient failure must not fail every later connect.
  record->exception_flag = 0;
  // Stays set when the connection fails; end_session is what clears it here.
  set_session_open(true);
  const bool connected = guarded("init_interface", false, [&] {
    store_host_callbacks(*callbacks);
    // Comes before connect, so the record's architecture and cache functions are in place while
    // the connection is made.
    prepare_record(*record);
    connect(*record);
    return true;
  });
  // connect also returns normally after an abort, so reaching the end of the lambda does not prove
  // a connection; the abort and exception flags have to be clear as well.
  const bool result = connected && !connection_aborted() && !exception_flag();
  debug_log(result ? "INIT_INTERFACE = TRUE" : "INIT_INTERFACE = FALSE");
  return result;
}

// The cores count as not connected from here on: no export reaches for the
// closed probe until init_interface connects again.
void end_session() {
  set_session_open(false);
  arm_close_core();
  // Every core is marked, not just the selected one, and before the probe connection is closed.
  for (std::uint32_t core = 1; core <= kMaxCores; ++core) core_runtime(core).processor_state = NotConnected;
  transport::close_usb_probe();
  usb::close_usb_library();
  external_unload_pirrel_library();
  // Closed last, so that the steps above can still write to the log.
  close_debug_log();
}

}  // namespace kv::engine
