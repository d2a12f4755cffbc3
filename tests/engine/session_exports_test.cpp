// The exports around a session: close_interface, internal_refresh_cpu_values
// and the debug-output rows of special_features.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/debugcore_api.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/target_state.h"
#include "kv/trace_log.h"

namespace {

using enginetest::EngineTarget;

// The PC is register 15 in the ARM numbering.
constexpr unsigned kPcSelector = 15;

TEST(SessionExports, CloseInterfaceClosesTheProbeAndALaterInitStartsOver) {
  EngineTarget t;
  ASSERT_TRUE(t.init_interface());
  kv::engine::push_target_state(kv::engine::tgt_Halted, "kept");
  EXPECT_EQ(close_interface(), 1);
  EXPECT_EQ(t.open_usb_handles(), 0u);
  EXPECT_EQ(kv::engine::peek_last_state_text(), "kept") << "the ring is not touched";
  // The close left no USB handle open, so this init has to open the probe again and halt the core
  // anew.
  EXPECT_TRUE(t.init_interface());
  EXPECT_TRUE(t.core_halted());
}

TEST(SessionExports, RefreshingTheCpuValuesReReadsThePcUnlessTheCoreRuns) {
  EngineTarget t;
  ASSERT_TRUE(t.init_interface());
  // Neither value comes from the core: the refresh has to overwrite 0x1234 with the real PC and
  // drop the valid mark.
  kv::arm::set_current_pc(0x1234);
  kv::engine::set_cache_lines_valid(true);
  internal_refresh_cpu_values();
  EXPECT_EQ(kv::arm::current_pc(), t.probe().core().core_register(kPcSelector));
  EXPECT_FALSE(kv::engine::cache_lines_valid());
  // Only the engine's record says Running here. The refresh goes by that record, so both the PC
  // and the cache mark stay as set below.
  kv::arm::current_core_runtime().processor_state = kv::arm::Running;
  kv::arm::set_current_pc(0x1234);
  kv::engine::set_cache_lines_valid(true);
  internal_refresh_cpu_values();
  EXPECT_EQ(kv::arm::current_pc(), 0x1234u);
  EXPECT_TRUE(kv::engine::cache_lines_valid());
}

// The host's callback takes a line and no context, so the lines collect in a static that outlives
// the test; the test clears it before attaching.
std::vector<std::string>& host_debug_lines() {
  static std::vector<std::string> lines;
  return lines;
}

void host_debug_output(const char* line) { host_debug_lines().emplace_back(line); }

TEST(SessionExports, SpecialFeaturesAttachAndDetachTheHostsDebugOutput) {
  EngineTarget t;
  host_debug_lines().clear();
  void* data = reinterpret_cast<void*>(&host_debug_output);
  // Attaching needs a function, so null is refused, while the detach further down accepts null.
  EXPECT_EQ(special_features(KV_FEATURE_ATTACH_DEBUG_OUTPUT, 1, nullptr), 0);
  EXPECT_EQ(special_features(KV_FEATURE_ATTACH_DEBUG_OUTPUT, 1, data), 1);
  ASSERT_TRUE(t.init_interface());
  EXPECT_EQ(host_debug_lines().front(), "DUV:Callback has been attached!");
  EXPECT_EQ(host_debug_lines().back(), "DUV:INIT_INTERFACE = TRUE");
  EXPECT_EQ(special_features(KV_FEATURE_DETACH_DEBUG_OUTPUT, 0, nullptr), 1);
  // Counted after the detach, so its own farewell line is included and one more line would show
  // that the callback is still called.
  const std::size_t lines = host_debug_lines().size();
  kv::debug_log("not seen");
  EXPECT_EQ(host_debug_lines().size(), lines);
  EXPECT_EQ(host_debug_lines().back(), "DUV:Detaching Debug Output!");
  // The data is a valid callback, so the refusal can only come from the feature number.
  for (std::uint32_t refused : {0x00000000u, 0x4000004Fu, KV_FEATURE_ATTACH_DEBUG_OUTPUT + 1})
    EXPECT_EQ(special_features(refused, 1, data), 0) << std::hex << refused;
}

}  // namespace
