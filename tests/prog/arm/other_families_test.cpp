// This library's entry into debug on the emulated Cortex-A core and the
// emulated ARMv8 cluster, through the whole probe stack.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_a.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/rom_table.h"
#include "kv/current_core.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/testing/make_core_current.h"
#include "kvemu/arm/debug_bus.h"
#include "kvemu/armv8/armv8_cluster.h"
#include "kvemu/cortex_a/cortex_a_core.h"
#include "kvfw/firmware.h"

namespace {

// An unreadable file yields an empty vector, not an exception. EXPECT_FALSE then names the path
// and lets the caller go on, so the caller's own ASSERT on load is what stops the test.
std::vector<std::uint8_t> file_bytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  EXPECT_FALSE(bytes.empty()) << path;
  return bytes;
}

// The core's debug bus, counting the reads of one address.
class ReadCountingBus final : public kvemu::arm::DebugBus {
 public:
  // Holds a share of the wrapped bus, so the core behind it lives as long as this wrapper does,
  // even when the test passes its own pointer on.
  ReadCountingBus(std::shared_ptr<kvemu::arm::DebugBus> inner, std::uint32_t counted)
      : inner_(std::move(inner)), counted_(counted) {}
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override {
    // The comparison adds 1 on an exact address match and 0 otherwise. It counts before
    // forwarding, so a read that the inner bus refuses is counted as well; a read at a
    // neighbouring address that would overlap the register is not.
    reads += address == counted_;
    return inner_->read(address, size, value);
  }
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override {
    return inner_->write(address, size, value);
  }
  int reads = 0;

 private:
  std::shared_ptr<kvemu::arm::DebugBus> inner_;
  std::uint32_t counted_;
};

// Caught at its reset vector with CPSR 0x20; this library's debug enable
// never reads DBGDIDR, so the breakpoint count the debugger knew stays.
TEST(CortexAEntryTest, CatchesTheResetVectorAndSetsCpsr) {
  kv::testing::FullStackTarget stack;
  kvemu::cortex_a::CoreConfig core_config;
  auto core = std::make_shared<kvemu::cortex_a::CortexACore>(core_config);
  ASSERT_TRUE(core->load(0, file_bytes(KVFW_A7_BIN)));
  // The counter sits between the access port and the core, so the probe's debug reads pass through
  // it, while config.target.device still gets the core itself.
  auto bus = std::make_shared<ReadCountingBus>(core, core_config.debug_base);  // DBGDIDR at offset 0
  kv::testing::FullStackConfig config;
  config.target.mem_ap = kvemu::cortex_a::apb_ap_config(core_config);
  config.target.bus = bus;
  config.target.device = core;
  ASSERT_TRUE(stack.open(std::move(config)));
  kv::arm::current_core_settings().core_type = kv::arm::cortex_A;
  // The count is planted in the settings here and in the separate breakpoint count below. Both are
  // compared after the entry, so a change to either one shows.
  kv::arm::current_core_settings().num_hw_breakpoints = 3;
  kv::arm::set_component_discovery_pending(true);
  kv::arm::set_hw_breakpoint_count(3);

  ASSERT_TRUE(kv::prog::force_background_mode_on_core());
  EXPECT_TRUE(kv::arm::CA_enable_debug_module()) << "the run-control paths' enable is this library's too";

  EXPECT_FALSE(kv::prog::halt_failed());
  EXPECT_EQ(core->state(), kvemu::cortex_a::RunState::halted);
  EXPECT_EQ(core->last_halt_reason(), kvemu::cortex_a::HaltReason::vector_catch);
  EXPECT_EQ(kv::arm::arm_read_pc(), 0u);
  // Register number 16 is the CPSR here, following r0 to r15. The value 0x20 is bit 5, the Thumb
  // bit, on its own.
  EXPECT_EQ(kv::arm::arm_read_core_register(16), 0x20u);
  EXPECT_EQ(kv::arm::hw_breakpoint_count(), 3u);
  EXPECT_EQ(kv::arm::current_core_settings().num_hw_breakpoints, 3);
  // Checked at the end, so zero covers the entry, the separate enable call and the register reads
  // above, not the entry alone.
  EXPECT_EQ(bus->reads, 0) << "DBGDIDR was read";
  EXPECT_TRUE(kv::arm::current_core_settings().debug_enabled);
  EXPECT_FALSE(kv::arm::debug_mode_off());
}

// Core 2 is made current before the entry and core 1 must be current after it, which shows that
// the entry selects the first core itself. The library numbers cores from 1 and the cluster from
// 0, so the library's core 1 is cluster->core(0).
TEST(Armv8EntryTest, HaltsTheFirstCoreOfTheCluster) {
  kv::testing::FullStackTarget stack;
  kvemu::armv8::ClusterConfig cluster_config;
  auto cluster = std::make_shared<kvemu::armv8::Armv8Cluster>(cluster_config);
  kv::testing::FullStackConfig config;
  config.target.mem_ap = kvemu::armv8::apb_ap_config(cluster_config);
  config.target.bus = cluster;
  config.target.device = cluster;
  ASSERT_TRUE(stack.open(std::move(config)));
  kv::arm::arm_device_settings().numcores = 2;
  // Both cores get a type, so the second one is left alone by the entry's choice and not because
  // it is undescribed.
  for (std::uint32_t n = 1; n <= 2; ++n) kv::arm::core_settings(n).core_type = kv::arm::cortex_A53;
  kv::arm::set_component_discovery_pending(true);
  kv::testing::make_core_current(2);

  ASSERT_TRUE(kv::prog::force_background_mode_on_core());

  EXPECT_EQ(kv::arm_current_core(), 1u);
  EXPECT_EQ(cluster->core(0).state(), kvemu::armv8::RunState::halted);
  EXPECT_NE(cluster->core(1).state(), kvemu::armv8::RunState::halted) << "the second core is left alone";
}

}  // namespace
