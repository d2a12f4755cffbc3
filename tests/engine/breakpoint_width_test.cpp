// Breakpoint instructions on the emulated Cortex-A running the A32 image: in
// A32 state a breakpoint and a counter are the 32-bit BKPT, and a run that
// ends in Thumb state still takes out the whole word.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/command/breakpoints.h"
#include "kv/engine/host_interface.h"
#include "kvemu/cortex_a/cortex_a_core.h"
#include "kvfw/firmware.h"
#include "record_host.h"

namespace enginetest {
namespace {

namespace cmd = kv::command;
// The A32 instruction BKPT #0, a full 32-bit word where Thumb has a halfword.
constexpr std::uint32_t kA32Breakpoint = 0xE1200070;

// Brings up an emulated Cortex-A behind the full debug stack, loads the A32 image at address 0 and
// connects the breakpoint tables to a recording host. Tests set breakpoints through the engine and
// read memory from the core itself with peek_word, so a partly restored word cannot hide.
class BreakpointWidthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvemu::cortex_a::CoreConfig core_config;
    core = std::make_shared<kvemu::cortex_a::CortexACore>(core_config);
    kv::testing::FullStackConfig config;
    config.target.mem_ap = kvemu::cortex_a::apb_ap_config(core_config);
    // The same core object serves as the bus and as the device, so memory written through the
    // debug port is what the core executes.
    config.target.bus = core;
    config.target.device = core;
    ASSERT_TRUE(stack.open(std::move(config)));
    kv::arm::current_core_settings().core_type = kv::arm::cortex_A;
    kv::arm::set_component_discovery_pending(true);
    ASSERT_TRUE(kv::arm::request_debug_power_up());
    ASSERT_TRUE(kv::arm::force_background_mode());
    std::ifstream file(KVFW_A7_BIN, std::ios::binary);
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file), {}};
    // A file that cannot be opened reads as an empty image, which is caught here before it is
    // loaded.
    ASSERT_FALSE(image.empty());
    kv::arm::arm_put_data_byte_block(0, static_cast<std::uint32_t>(image.size()), image.data());
    ASSERT_TRUE(kv::arm::force_background_mode());

    records.device().ram_range_count = 1;
    // The image's code lies below this end, so its addresses count as RAM and can take software
    // breakpoints.
    records.device().ram_range_ends[0] = 0x000FFFFF;
    kv::engine::store_host_callbacks(*records.callbacks());
    cmd::allow_hardware_breakpoints();
  }
  std::uint32_t peek_word(std::uint32_t address) const {
    std::vector<std::uint8_t> b(4);
    EXPECT_TRUE(core->peek(address, b));
    // The top byte is widened first, as shifting it by 24 in a signed int could reach the sign
    // bit; the lower bytes fit.
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  }
  // Gives up after 20 waits and returns false, so a run that misses its breakpoint fails the test.
  bool run_to_halt() {
    kv::arm::arm_resume();
    for (int wait = 0; wait < 20; ++wait)
      if (kv::arm::arm_wait_for_freeze()) return true;
    return false;
  }

  kv::testing::FullStackTarget stack;
  // Built from the stack's host, so it must stay declared after the stack.
  RecordHost records{stack.host()};
  std::shared_ptr<kvemu::cortex_a::CortexACore> core;
};

TEST_F(BreakpointWidthTest, A32BreakpointsAndCountersPutBackTheirWholeWordAfterARunIntoThumb) {
  // Neither address is reached before the Thumb function.
  const std::uint32_t breakpoint = KVFW_A7_BREAKPOINT;
  // The next A32 instruction, four bytes on, so the two patched words touch but do not overlap.
  const std::uint32_t counter = KVFW_A7_BREAKPOINT + 4;
  const std::uint32_t code_at_breakpoint = peek_word(breakpoint);
  const std::uint32_t code_at_counter = peek_word(counter);
  // The width is chosen by the state the core is in at insertion, so the test depends on starting
  // in A32 state.
  ASSERT_TRUE(kv::arm::arm_is_arm_instruction_state());
  cmd::set_breakpoint_setting(cmd::TBreakpoint_setting::SWBreaks_only);
  ASSERT_TRUE(cmd::add_breakpoint(breakpoint, 1));
  ASSERT_TRUE(cmd::add_counter(counter));

  ASSERT_TRUE(cmd::insert_breakpoints());
  ASSERT_TRUE(cmd::insert_counters());
  EXPECT_EQ(peek_word(breakpoint), kA32Breakpoint);
  EXPECT_EQ(peek_word(counter), kA32Breakpoint);

  // A hardware breakpoint ends the run in Thumb code without changing memory.
  kv::arm::arm_set_hardware_breakpoint(KVFW_A7_THUMB_TWICE, 1);
  ASSERT_TRUE(run_to_halt());
  kv::arm::arm_remove_hardware_breakpoint(1);
  ASSERT_FALSE(kv::arm::arm_is_arm_instruction_state()) << "the run ended in Thumb code";

  // The core is now in Thumb state. If the width were taken from that state, only two of the four
  // bytes would be restored and half of 0xE1200070 would stay in the code, so the width used at
  // insertion has to be kept.
  cmd::extract_breakpoints();
  cmd::restore_counters();
  EXPECT_EQ(peek_word(breakpoint), code_at_breakpoint);
  EXPECT_EQ(peek_word(counter), code_at_counter);
}

}  // namespace
}  // namespace enginetest
