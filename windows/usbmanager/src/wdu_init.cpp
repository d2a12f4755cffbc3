// WDU_Init: settles on an entry of the library table, once per process.
#include "kv/unit_state.h"
#include "kv/usbmanager/shared_units.h"
#include "kv/usbmanager/usbmanager.h"
#include "kv/usbmanager/usbmanager_state.h"

extern "C" {
kv::usbmanager::UsbmgrState usbmgr_state = kv::usbmanager::kLoadTimeState;
}

namespace kv::usbmanager {
namespace {

// The record stays where the forwarders' assembly finds it by name, outside a
// UnitState; its reset joins the list of this library copy all the same.
class UsbmgrStateReset final : UnitReset {
  void reset() override {
    usbmgr_unload();
    usbmgr_state = kLoadTimeState;
  }
};
UsbmgrStateReset usbmgr_state_reset;

using WduInitFn = std::uint32_t(void*, void*, std::uint32_t, void*, std::uint32_t);

WduInitFn* kit_init() { return reinterpret_cast<WduInitFn*>(usbmgr_state.required[kWduInitSlot]); }

std::uint32_t choose_library(void* driver_handle_out, void* match_tables, std::uint32_t match_table_count,
                             void* event_table, std::uint32_t options) {
  UsbmgrState& s = usbmgr_state;
  for (std::size_t i = 0; i < std::size(kLibraryTable); ++i) {
    const LibraryEntry& entry = kLibraryTable[i];
    if (!usbmgr_load(entry.file)) continue;
    if (entry.driver_name != nullptr) usbmgr_set_driver_name(entry.driver_name);
    s.last_status = kit_init()(driver_handle_out, match_tables, match_table_count, event_table, options);
    if (s.last_status == 0) {
      s.initialised = true;
      s.chosen_entry = static_cast<std::uint8_t>(i + 1);
      return 0;
    }
    usbmgr_unload();
  }
  s.failed = true;
  return s.last_status;
}

}  // namespace

}  // namespace kv::usbmanager

extern "C" std::uint32_t WDU_Init(void* driver_handle_out, void* match_tables,
                                  std::uint32_t match_table_count, void* event_table, std::uint32_t options) {
  using namespace kv::usbmanager;
  try {
    if (usbmgr_state.failed) return usbmgr_state.last_status;
    if (usbmgr_state.initialised)
      return kit_init()(driver_handle_out, match_tables, match_table_count, event_table, options);
    return choose_library(driver_handle_out, match_tables, match_table_count, event_table, options);
  } catch (...) {
    debug_log("WDU_Init : exception while loading the kit library");
    return usbmgr_state.last_status;
  }
}
