// The steps of the Cortex-M debug enable: halting debug on and the core's
// model, and the breakpoint unit.
#include "cm_state.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/debug_registers.h"
#include "kv/arm/rom_table.h"

namespace kv::arm {

using cm_detail::cm_state;
using cm_detail::scs_register;

namespace {

constexpr std::uint32_t kMdmControlLowPowerDebug = 0x20;

// Expects the 12-bit part number alone: a CPUID of 0x410FC241 gives 0xC24 and so cortex_M4. A part
// not listed becomes core_unknown, which cm_auto_increment_page_size answers with its smaller
// page.
arm_core_type core_type_of_part_number(std::uint32_t part_number) {
  switch (part_number) {
    case 0xC20:
      return cortex_M0;
    case 0xC23:
      return cortex_M3;
    case 0xC24:
      return cortex_M4;
    case 0xC27:
      return cortex_M7;
    case 0xC60:
      return cortex_M0plus;
    default:
      return core_unknown;
  }
}

void discover_components() {
  arm_discover_core_components();
  arm_set_default_component_addresses();
}

}  // namespace

arm_core_type cm_cpuid_core_type() { return cm_state().cpuid_core_type; }
std::uint32_t hw_breakpoint_count() { return cm_state().hw_breakpoint_count; }

void CM_enable_halting_debug() {
  core_settings_type& core = current_core_settings();
  core.cached_csw = 0;
  set_ap_csw_access_size(4, false);
  write_ap_register(core.apsel, kApTar, 0);
  // Once per debug enable: the bases do not change while debug is on, and DHCSR needs them first.
  discover_components();

  if (cm_detail::debug_low_power_supported()) {
    const std::uint8_t mdm = arm_device_settings().mdm_apsel;
    write_ap_register(mdm, kMdmControl, read_ap_register(mdm, kMdmControl) | kMdmControlLowPowerDebug);
  }

  // DHCSR is read first so that the control bits already set go back with the new one; writing
  // C_DEBUGEN alone would clear C_HALT and let a halted core run.
  const Dhcsr dhcsr{CM_read_data_long(scs_register(Dhcsr::kOffset))};
  CM_WRITE_DATA_LONG_QUEUED(scs_register(Dhcsr::kOffset), Dhcsr::command(dhcsr.control() | Dhcsr::kCDebugEn));
  CM_WRITE_DATA_LONG_QUEUED(scs_register(Demcr::kOffset), Demcr::kTrcEna);

  // The two writes above are only queued; this read's flush sends them.
  cm_state().cpuid_core_type =
      core_type_of_part_number((CM_read_data_long(scs_register(Cpuid::kOffset)) >> 4) & 0xFFFu);
}

void CM_learn_breakpoint_unit() {
  core_settings_type& core = current_core_settings();
  const std::uint32_t fp_ctrl = CM_read_data_long(core.fpb_base);
  // The count is split in FP_CTRL: bits 7:4 are its low part and bits 14:12 move down to bits 6:4.
  // A register value of 0x1080 gives 8 | 0x10, so 24 breakpoints.
  const std::uint32_t count = ((fp_ctrl >> 4) & 0xFu) | ((fp_ctrl >> 8) & 0x70u);
  cm_state().hw_breakpoint_count = count;
  core.num_hw_breakpoints = static_cast<std::int32_t>(count);
  core.fpb_revision = fp_ctrl >> 28;
}

}  // namespace kv::arm
