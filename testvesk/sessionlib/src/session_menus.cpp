#include "session_menus.h"

#include "export_frame.h"
#include "kv/session/device_database.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

// The warning number of a menu handler's exception.
constexpr std::uint32_t kMenuKv = 24;

bool session_going() {
  const core_ns::SessionCore& core = core_ns::session_core();
  const bool selected =
      core.current_debug_mode != core_ns::NONE &&
      core_ns::device_by_number(static_cast<std::int32_t>(core.Current_device_number)) != nullptr;
  return core.closing || (core_ns::vesk_fatal_error() && selected);
}

}  // namespace

bool menu_selected(std::uint32_t) {
  debug_log("menu_selected");
  if (session_going()) return true;
  debug_log("No Menu Handler.");
  return true;
}

bool external_menu_selected(std::uint32_t handle) {
  if (in_routine()) {
    debug_log("EXTERNAL_CALL_MENU_SELECTED: IGNORED (ALREADY IN ROUTINE)");
    return false;
  }
  try {
    InRoutineMark mark(true);
    return menu_selected(handle);
  } catch (...) {
    report_caught_exception(kMenuKv);
    return false;
  }
}

}  // namespace kv::sessionlib
