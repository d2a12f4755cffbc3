/*
 * Builds the emulated ARMv8 target for the tests and lets them look at it from behind the
 * debugger. `connect` makes everything afresh: a cluster, a bus that records and can falsify
 * accesses, a target on that bus, and a sink that carries the shift queue's packets to the target.
 * `plug` goes on to discover the components and pick a core, and `halted` goes on from there to
 * stop it. Debugger writes may still wait in the shift queue, so `component_writes`,
 * `debug_register` and `peek` flush it before they look.
 */
#include "armv8_fixture.h"

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/rom_table.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/testing/make_core_current.h"

using namespace kv::arm;

namespace kv::testing {

bool RecordingBus::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
  const bool answered = cluster_->read(address, size, value);
  // The cluster is read even when the value is replaced, so side effects of the read still happen.
  if (const auto forced = forced_reads.find(address); forced != forced_reads.end()) value = forced->second;
  return answered;
}

bool RecordingBus::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  writes.emplace_back(address, value);
  // A dropped write is still recorded and reported as answered, so the debugger gets no sign of
  // the loss.
  if (dropped_writes.contains(address)) return true;
  return cluster_->write(address, size, value);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Armv8Test::component_writes() {
  flush_queue(kDecodeAll);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  const kvemu::armv8::CoreConfig& c = core().config();
  for (const auto& [address, value] : bus->writes) {
    if ((address & ~0xFFFu) == c.debug_base) seen.emplace_back(address - c.debug_base, value);
    // Adding 0x10000 keeps the CTI apart from the debug block: CTI offset 0x10 is listed as
    // 0x10010. Writes to other addresses are left out, and the clear below discards them too.
    if ((address & ~0xFFFu) == c.cti_base) seen.emplace_back(0x10000 + address - c.cti_base, value);
  }
  bus->writes.clear();
  return seen;
}

void Armv8Test::plug(kvemu::armv8::ClusterConfig config, bool swd, std::uint32_t core) {
  ASSERT_NO_FATAL_FAILURE(connect(std::move(config), swd));
  // Most tests start with the components known, as after an earlier session.
  arm_discover_core_components();
  kv::testing::make_core_current(core);
}

void Armv8Test::connect(kvemu::armv8::ClusterConfig config, bool swd) {
  // The packet sink registration refers to the sink, and the sink to the old target. They are
  // taken down in that order, before the target is replaced.
  use_.reset();
  sink_.reset();
  port_.reset();
  restart_units();
  port_ = std::make_unique<ScopedCablePort>();
  cluster = std::make_shared<kvemu::armv8::Armv8Cluster>(config);
  kvemu::arm::EmulatedTargetConfig target_config;
  target_config.mem_ap = kvemu::armv8::apb_ap_config(cluster->config());
  bus = std::make_shared<RecordingBus>(cluster);
  target_config.bus = bus;
  target_config.device = cluster;
  target = std::make_unique<kvemu::arm::EmulatedTarget>(target_config);
  sink_ = std::make_unique<EmulatorSink>(*target);
  use_ = std::make_unique<ScopedShiftPacketSink>(*sink_);
  swd ? use_swd() : use_jtag();
  arm_device_settings().numcores = static_cast<std::int32_t>(cluster->core_count());
  for (std::uint32_t n = 1; n <= cluster->core_count(); ++n) {
    core_settings(n).core_type = cortex_A53;
    core_settings(n).apsel = 0;
  }
  // As after reading a device description: the ROM table is walked at the next debug enable.
  set_component_discovery_pending(true);
  send_shift_pattern_table();
  ASSERT_TRUE(request_debug_power_up());
  kv::testing::make_core_current(1);
}

void Armv8Test::halted(kvemu::armv8::ClusterConfig config, bool swd, std::uint32_t core) {
  ASSERT_NO_FATAL_FAILURE(plug(config, swd, core));
  ASSERT_TRUE(arm_enable_debug_module());
  ASSERT_TRUE(arm_go_to_background());
  // The parameter `core` hides the method of that name, hence the explicit `this`.
  ASSERT_EQ(this->core().state(), kvemu::armv8::RunState::halted);
}

kvemu::armv8::Armv8Core& Armv8Test::core() { return cluster->core(arm_current_core() - 1); }

std::uint32_t Armv8Test::debug_register(std::uint32_t offset) {
  flush_queue(kDecodeAll);
  std::uint32_t value = 0;
  // This goes to the cluster and not through the recording bus, so forced reads do not affect it.
  EXPECT_TRUE(cluster->read(core().config().debug_base + offset, 4, value));
  return value;
}

void Armv8Test::load(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  ASSERT_TRUE(cluster->load(address, bytes));
}

std::vector<std::uint8_t> Armv8Test::peek(std::uint32_t address, std::size_t count) const {
  flush_queue(kDecodeAll);
  std::vector<std::uint8_t> bytes(count);
  EXPECT_TRUE(cluster->peek(address, bytes));
  return bytes;
}

}  // namespace kv::testing
