// Close_Interface and the close sequence around it.
#include <string>

#include "interface_lifecycle.h"
#include "kv/dbinfo/per_core.h"
#include "kv/engine/target_state.h"
#include "kv/host_link_library.h"
#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/session/device_database.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"
#include "kv/sessionlib_api.h"
#include "kv/trace_log.h"
#include "session_host_link.h"
#include "session_menus.h"
#include "session_record.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

constexpr std::string_view kSection = "KVDEBUG";

// Saves the device name and debug mode in the host's settings; the next start reads CURRENTDEVICE
// back to select its device. A device number missing from the database leaves the stored name as
// it was.
void store_device_and_mode() {
  core_ns::SessionCore& core = core_ns::session_core();
  const core_ns::DeviceRecord* device =
      core_ns::device_by_number(static_cast<std::int32_t>(core.Current_device_number));
  if (device != nullptr) host_write_setting("", kSection, "CURRENTDEVICE", text_of(device->name));
  host_write_setting_integer("", kSection, "CURRENTMODE", core.current_debug_mode);
  session_record().ready = true;
}

}  // namespace

bool Close_Interface() {
  core_ns::SessionCore& core = core_ns::session_core();
  debug_log("Close_Interface");
  core_ns::set_vesk_fatal_error(true);
  core.closing = true;
  engine::clear_state_ring();
  core.verified_ranges.clear();
  dbinfo::clear_object_records();
  // Has to come before Free_Supported_Devices, because the device's name is looked up in the
  // database that call frees.
  store_device_and_mode();
  try {
    core_ns::unload_library();
    core_ns::Free_Supported_Devices();
  } catch (...) {
    // A failed unload does not stop the close: the mode just stored is replaced by 0 and the
    // sequence goes on to its end.
    host_write_setting_integer("", kSection, "CURRENTMODE", 0);
  }
  debug_log("Done(close_interface). Closing debug file.");
  close_debug_log();
  return true;
}

// The order matters: the closing feature is forwarded while the debug library is still loaded,
// then the menus and the host link go, and Close_Interface unloads the library last.
bool INTERNAL_DPR_CLOSE_INTERFACE() {
  DebugLogScope scope("INTERNAL_DPR_CLOSE_INTERFACE");
  core_ns::forward_special_features(KV_SESSION_FEATURE_CLOSING, 1, nullptr);
  remove_session_menus();
  disconnect_from_javalink_service();
  // No query may connect again while the session closes.
  hostlink::set_host_link_blocked(true);
  const bool answer = Close_Interface();
  // Lifted again so that a later init_interface in the same process can connect.
  hostlink::set_host_link_blocked(false);
  debug_log(std::string("INTERNAL_DPR_CLOSE_INTERFACE: result = ") + (answer ? "true" : "false"));
  return answer;
}

}  // namespace kv::sessionlib
