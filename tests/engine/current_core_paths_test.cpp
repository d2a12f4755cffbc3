// The one current core on the emulated two-core ARMv8 cluster: whichever way
// the core moves (the engine's selection, the special feature the GDB server
// sends through the session library, a command's core prefix, an all-cores
// loop, the force into debug from core 1), the back end, the engine, the
// debug information and the special feature the server reads all name the
// same core, and the back end holds that core's PC.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/device_reset.h"
#include "kv/command/core_prefix.h"
#include "kv/current_core.h"
#include "kv/debugcore_api.h"
#include "kvemu/armv8/armv8_cluster.h"

namespace {

constexpr std::uint32_t kResetAddress[] = {0x1000, 0x2000};

class CurrentCorePaths : public ::testing::Test {
 public:
  void SetUp() override {
    kvemu::armv8::ClusterConfig cluster_config;
    cluster_config.instructions_per_access = 0;
    for (std::size_t k = 0; k < 2; ++k) cluster_config.cores[k].reset_address = kResetAddress[k];
    cluster = std::make_shared<kvemu::armv8::Armv8Cluster>(cluster_config);
    kv::testing::FullStackConfig config;
    config.target.mem_ap = kvemu::armv8::apb_ap_config(cluster_config);
    config.target.bus = cluster;
    config.target.device = cluster;
    ASSERT_TRUE(stack.open(std::move(config)));
    // As the device description leaves them.
    kv::arm::arm_device_settings().numcores = 2;
    kv::set_core_count(2);
    for (std::uint32_t n = 1; n <= 2; ++n) kv::arm::core_settings(n).core_type = kv::arm::cortex_A53;
    kv::arm::core_settings(1).core_name = "CPU1";
    kv::arm::core_settings(2).core_name = "CPU2";
    kv::arm::set_component_discovery_pending(true);
    ASSERT_TRUE(kv::arm::request_debug_power_up());
    ASSERT_TRUE(kv::arm::force_background_mode());
    kv::select_core(2);
    ASSERT_TRUE(kv::arm::arm_enable_debug_module());
    ASSERT_TRUE(kv::arm::arm_go_to_background());
    kv::select_core(1);
  }

  // The PC the emulated core k stopped at.
  std::uint32_t pc_of(std::uint32_t k) {
    return static_cast<std::uint32_t>(cluster->core(k - 1).core_register(kvemu::armv8::kPc));
  }

  // Every reader names `core`, and the back end holds its PC.
  void expect_current(std::uint32_t core) {
    EXPECT_EQ(kv::arm_current_core(), core) << "the back end";
    EXPECT_EQ(kv::get_current_core(), core) << "the engine";
    EXPECT_EQ(kv::get_debug_info_core(), core) << "the debug information";
    std::uint32_t served = 0;
    EXPECT_EQ(special_features(KV_FEATURE_CURRENT_CORE, 0, &served), 1);
    EXPECT_EQ(served, core) << "the special feature the server reads";
    EXPECT_EQ(kv::arm::current_pc(), pc_of(core)) << "the back end's PC";
  }

  kv::testing::FullStackTarget stack;
  std::shared_ptr<kvemu::armv8::Armv8Cluster> cluster;
};

TEST_F(CurrentCorePaths, EveryReaderNamesTheCoreEachPathLeavesCurrent) {
  ASSERT_NE(pc_of(1), pc_of(2));
  struct Case {
    const char* path;
    std::uint32_t start;
    std::function<void(CurrentCorePaths&)> run;
    std::uint32_t after;
  };
  const Case cases[] = {
      {"the engine's selection", 1, [](CurrentCorePaths&) { kv::select_core(2); }, 2},
      {"the special feature the server sends", 2,
       [](CurrentCorePaths&) {
         std::uint32_t core = 1;
         EXPECT_EQ(special_features(KV_FEATURE_CURRENT_CORE, 1, &core), 1);
       },
       1},
      {"a command's core prefix", 1,
       [](CurrentCorePaths& t) {
         std::string line = "cpu2 rem";
         const kv::command::PrefixedCoreStretch stretch(line);
         EXPECT_EQ(line, " rem");
         t.expect_current(2);
       },
       1},
      {"the debug and vector catch on all cores", 1,
       [](CurrentCorePaths&) {
         kv::arm::arm_device_settings().multicore_vector_catch = kv::arm::multiCore;
         kv::arm::arm_enable_debug_and_vector_catch();
       },
       1},
      {"the force into debug from core 1", 2, [](CurrentCorePaths&) { kv::arm::force_background_mode(); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    kv::select_core(static_cast<std::uint8_t>(c.start));
    expect_current(c.start);
    c.run(*this);
    expect_current(c.after);
  }
}

}  // namespace
