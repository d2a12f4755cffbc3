// The emulated Cortex-M4 reached through the debug library's whole stack,
// with the firmware image in its flash and the core halted: where the ELF
// reader's target tests start.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "kvfw/firmware.h"

namespace kv::elf::testing {

// Call with ASSERT_NO_FATAL_FAILURE.
inline void open_halted_firmware(kv::testing::FullStackTarget& stack,
                                 const std::shared_ptr<kvemu::cortex_m::CortexMCore>& core,
                                 const kvemu::cortex_m::CoreConfig& core_config) {
  kv::testing::FullStackConfig config;
  config.target.bus = core;
  config.target.device = core;
  config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(core_config.type);
  ASSERT_TRUE(stack.open(std::move(config)));
  kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
  ASSERT_TRUE(kv::arm::request_debug_power_up());
  ASSERT_TRUE(kv::arm::arm_enable_debug_module());
  std::ifstream file(KVFW_M4_BIN, std::ios::binary);
  const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(image.empty());
  kv::arm::arm_put_data_byte_block(0, static_cast<std::uint32_t>(image.size()), image.data());
  ASSERT_TRUE(kv::arm::force_background_mode());
}

}  // namespace kv::elf::testing
