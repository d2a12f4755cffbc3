/*
 * Switches the session to another debug mode by loading the library for the current device and the
 * requested mode. The request is checked first, then the load runs, and its outcome decides
 * whether the mode falls back to NONE or the image is programmed again.
 */
#include "session_mode_selection.h"

#include <string>

#include "download_programming.h"
#include "kv/host_record_binding.h"
#include "kv/session/device_database.h"
#include "kv/session/session_core.h"
#include "session_information.h"
#include "session_record.h"

namespace kv::sessionlib {

namespace core_ns = kv::session;

void select_debug_mode(std::uint32_t mode, std::uint32_t) {
  core_ns::SessionCore& core = core_ns::session_core();
  const core_ns::DeviceRecord* device =
      core_ns::device_by_number(static_cast<std::int32_t>(core.Current_device_number));
  if (core.closing || mode < core_ns::FULLSIM || mode > core_ns::DUV || device == nullptr) return;
  // Read before the load, so it records whether the mode being left is ICS, not the requested one.
  session_record().ics_mode = core.current_debug_mode == core_ns::ICS;
  core_ns::Do_Load_Library(std::string(text_of(device->name)),
                           static_cast<core_ns::current_debug_mode_type>(mode));
  // An unbound init_interface counts as a failed load, so no image is programmed after it.
  if (!core.debug.init_interface.bound()) {
    core.current_debug_mode = core_ns::NONE;
    return;
  }
  if (core_ns::vesk_fatal_error() || features_supported(kFeatureGatedImageReprogramming)) return;
  // The new library starts on a target that may not hold the image the host loaded.
  program_image_if_loaded();
}

}  // namespace kv::sessionlib
