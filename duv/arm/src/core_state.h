// The one instance of the core model's state.
#pragma once

#include <string>

#include "kv/arm/arm_core_model.h"

namespace kv::arm::arm_detail {

// Each per-core table is indexed directly by the core number from 1, which leaves element 0
// unused.
struct CoreModelState {
  armDeviceSettingsType device;
  std::array<core_settings_type, kMaxCores + 1> settings{};
  std::array<coreRunTimeVariablesType, kMaxCores + 1> runtime{};
  std::array<core_state_registers_type, kMaxCores + 1> registers{};
  std::uint32_t current_pc = 0;
  std::uint8_t dap_protocol = kDapProtocolSwd;
  bool component_discovery_pending = false;
  transport::pci_delay_structure low_power_shift_delays{};
  // Null until set_arm_read_pc_hook supplies one, so arm_select_core tests it before the call.
  ArmReadPcHook read_pc = nullptr;
  DeviceNameLists name_lists;
  std::string selected_device;
};

CoreModelState& core_state();

}  // namespace kv::arm::arm_detail
