/*
 * Keeps the device name lists and the selected device name, and derives the default device and
 * core settings from them. Both must be set before arm_set_default_device_settings runs, because
 * it looks at them only then; a later change takes effect at its next call. Unit initialisation
 * sets the connection delays and resets the backend state.
 */
#include <algorithm>

#include "core_state.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"

using kv::transport::connection_settings;

namespace kv::arm {
namespace {

// A device is listed when its upper-cased name contains one of the strings.
bool listed(const std::vector<std::string>& names, const std::string& device) {
  if (device.empty()) return false;
  // Only the device name is upper-cased, so list entries must already be: "AB1" matches the device
  // "xab12", while "ab1" could match nothing.
  const std::string upper = upper_case(device);
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return upper.find(name) != std::string::npos; });
}

}  // namespace

void set_default_device_name_lists(DeviceNameLists lists) {
  arm_detail::core_state().name_lists = std::move(lists);
}
void set_selected_device_name(std::string_view name) {
  arm_detail::core_state().selected_device = std::string(name);
}

void arm_set_default_device_settings() {
  armDeviceSettingsType& d = arm_device_settings();
  d.numcores = 1;
  d.hard_reset = hard_reset_low_during_debug_entry;
  d.low_power_support = kvlp_Wendrel;
  d.mdm_exists = true;
  d.mdm_apsel = 1;
  d.unsecure_support = unsecure_Norvid_normal;
  d.soft_reset = soft_reset_mdm;

  // The defaults go to core 1, whichever core is current.
  core_settings_type& core = core_settings(1);
  core.core_type = cortex_M4;
  core.core_name = "M4";
  core.apsel = 0;
  core.ram_load_address = 0x1FFFFFE0;

  const arm_detail::CoreModelState& s = arm_detail::core_state();
  // The first list that matches decides, so at most one default changes: a device in both the
  // ftmra and the 50 MHz list keeps kvlp_Wendrel.
  if (listed(s.name_lists.ftmre_rh, s.selected_device))
    d.unsecure_support = unsecure_Norvid_FTMRE_RH;
  else if (listed(s.name_lists.ftmra, s.selected_device))
    d.unsecure_support = unsecure_Norvid_FTMRA;
  else if (listed(s.name_lists.low_power_50mhz, s.selected_device))
    d.low_power_support = kvlp_Wendrel_50MHz;

  d.init_support = INIT_None;
  d.boot_base_address = 0;
  d.num_init_writes = 0;
  d.uses_daisy_chain = false;
  d.jtag_tap_num = 0;
  d.jtag_numbits_pre_ir = 0;
  d.memory_protection = memory_protection_unsupported;
  d.no_memory_protection = true;
}

void init_arm_core_unit() {
  connection_settings().io_delay_cnt = 1;
  connection_settings().reset_delay = 0;
  arm_reset_backend_state();
}

void finalize_arm_core_unit() { debug_log("unit_xxp finalization."); }

}  // namespace kv::arm
