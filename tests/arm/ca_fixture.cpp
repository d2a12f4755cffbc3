/*
 * Builds an emulated Cortex-A target, connects the back end's shift queue to it and gives tests a
 * second view of the core that bypasses the back end. plug() sets up the link and powers debug,
 * halted() goes on to enable debug and stop the core, and halt_at() needs that halted core. Reads
 * through the second view flush the queue first, since writes of the back end may still be waiting
 * there.
 */
#include "ca_fixture.h"

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_a.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"

using namespace kv::arm;

namespace kv::testing {

void CortexATest::plug(kvemu::cortex_a::CoreConfig config, bool swd) {
  // Torn down in reverse order of construction: use_ refers to *sink_, and the sink to the old
  // target, which is replaced only further down.
  use_.reset();
  sink_.reset();
  port_.reset();
  restart_units();
  // The reset line is bit 3 of the open port's data register.
  port_ = std::make_unique<ScopedCablePort>();
  core = std::make_shared<kvemu::cortex_a::CortexACore>(config);
  kvemu::arm::EmulatedTargetConfig target_config;
  target_config.mem_ap = kvemu::cortex_a::apb_ap_config(core->config());
  target_config.bus = core;
  if (wire_reset_line) target_config.device = core;
  target = std::make_unique<kvemu::arm::EmulatedTarget>(target_config);
  sink_ = std::make_unique<EmulatorSink>(*target);
  use_ = std::make_unique<ScopedShiftPacketSink>(*sink_);
  swd ? use_swd() : use_jtag();
  core_settings(1).core_type = cortex_A;
  core_settings(1).apsel = 0;
  // As after reading a device description: the ROM table is walked at the next debug enable.
  set_component_discovery_pending(true);
  send_shift_pattern_table();
  ASSERT_TRUE(request_debug_power_up());
}

void CortexATest::halted(kvemu::cortex_a::CoreConfig config, bool swd) {
  ASSERT_NO_FATAL_FAILURE(plug(config, swd));
  ASSERT_TRUE(arm_enable_debug_module());
  ASSERT_TRUE(arm_go_to_background());
  ASSERT_EQ(core->state(), kvemu::cortex_a::RunState::halted);
}

void CortexATest::halt_at(std::uint32_t pc, bool thumb) {
  core->set_core_register(15, pc);
  // 0x1D3 is supervisor mode in ARM state; bit 5 makes it 0x1F3, Thumb. Dropping the saved
  // registers makes the halt test fetch these new values.
  core->set_core_register(16, 0x1D3 | (thumb ? 0x20u : 0u));
  CA_invalidate_saved_registers();
  ASSERT_TRUE(arm_test_for_freeze());
}

std::uint32_t CortexATest::debug_register(std::uint32_t offset) {
  flush_queue(kDecodeAll);
  std::uint32_t value = 0;
  EXPECT_TRUE(core->read(core->config().debug_base + offset, 4, value));
  return value;
}

void CortexATest::set_debug_register(std::uint32_t offset, std::uint32_t value) {
  EXPECT_TRUE(core->write(core->config().debug_base + offset, 4, value));
}

void CortexATest::load(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  ASSERT_TRUE(core->load(address, bytes));
}

std::vector<std::uint8_t> CortexATest::peek(std::uint32_t address, std::size_t count) const {
  flush_queue(kDecodeAll);
  std::vector<std::uint8_t> bytes(count);
  EXPECT_TRUE(core->peek(address, bytes));
  return bytes;
}

std::vector<std::uint8_t> byte_pattern(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(n);
  // 7 * i alone repeats every 256 bytes; the i >> 8 term makes byte 256 first + 1, so data shifted
  // by 256 bytes shows.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(first + 7 * i + (i >> 8));
  return bytes;
}

}  // namespace kv::testing
