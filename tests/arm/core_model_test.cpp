/*
 * Exercises the per-core state of the ARM back end: how type names map to architectures, where a
 * newly selected core's PC comes from, what a reset restores and which core numbers are accepted.
 * Tests put state into numbered cores through core_settings, core_runtime and core_registers, call
 * the back end, then read the same state back. A counting PC hook and a recording packet sink
 * separate answers taken from the register cache from those that need the target. Tests that
 * install or assemble hooks set them back to null as their last step.
 */
#include <algorithm>

#include "arm_fixture.h"
#include "kv/arm/arm_core_model.h"
#include "kv/assembly/debug_library.h"
#include "kv/command_exception.h"
#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/make_core_current.h"
#include "kv/transport/constdat.h"

using namespace kv::arm;
using namespace kv::transport;

namespace kv::testing {
namespace {

using CoreModelTest = ArmTest;

TEST_F(CoreModelTest, CoreTypeNamesMapInAnyCaseAndUnknownNamesAreRefused) {
  struct Case {
    const char* name;
    arm_core_type type;
    arm_arch_type arch;
  };
  const Case cases[] = {
      {"Cortex_M0PLUS", cortex_M0plus, ARMv6},
      {"cortex_m0", cortex_M0, ARMv6},
      {"CORTEX_M3", cortex_M3, ARMv7},
      {"cortex_m4", cortex_M4, ARMv7},
      {"cortex_M7", cortex_M7, ARMv7},
      {"cortex_a", cortex_A, ARMv7},
      {"cortex_a57", cortex_A57, ARMv8},
      {"Cortex_A53", cortex_A53, ARMv8},
      {"CorVu2", corvu2, CORVUv2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(arm_core_type_from_name(c.name), c.type);
    current_core_settings().core_type = c.type;
    EXPECT_EQ(arm_get_arch(), c.arch);
  }
  // This check has to come before the refused names, because their messages would add to the
  // count.
  EXPECT_EQ(output_lines_with("unknown core type"), 0);

  for (const char* wrong : {"cortex-m0plus", "", "cortex_a9"}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(arm_core_type_from_name(wrong), core_unknown);
  }
  // The full text matches one refusal, while the shorter text matches the refusals of all three
  // wrong names.
  EXPECT_EQ(output_lines_with("Error - unknown core type: cortex-m0plus"), 1);
  EXPECT_EQ(output_lines_with("Error - unknown core type"), 3);
  // An unknown core type still yields an architecture: ARMv7 is the fallback.
  current_core_settings().core_type = core_unknown;
  EXPECT_EQ(arm_get_arch(), ARMv7);
}

TEST_F(CoreModelTest, SelectingAHaltedCoreTakesThePcFromItsCacheWithoutTargetAccess) {
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  // Static, so the lambda can count without a capture. It is zeroed here because a static keeps
  // its value if the test is repeated in one process.
  static int target_reads = 0;
  target_reads = 0;
  set_arm_read_pc_hook([] { return ++target_reads, 0xDEAD0000u; });

  core_settings(2).core_type = cortex_M4;
  core_settings(2).debug_enabled = true;
  core_runtime(2).processor_state = Halted;
  // A cache entry holds value, dirty and valid, in that order.
  core_registers(2).core[15] = {0x08000123, false, true};
  core_settings(3).core_type = cortex_A53;
  // An ARMv8 core keeps its PC in slot 32. Slot 15 is an ordinary register there, and its 0x1111
  // would show up if the wrong slot were used.
  core_registers(3).core[32] = {0x40000010, false, true};
  core_registers(3).core[15] = {0x1111, false, true};

  make_core_current(2);
  EXPECT_EQ(arm_current_core(), 2u);
  EXPECT_EQ(current_pc(), 0x08000123u);
  make_core_current(3);
  EXPECT_EQ(current_pc(), 0x40000010u);
  EXPECT_EQ(target_reads, 0);
  EXPECT_TRUE(sink.exchanges.empty());

  // Without a valid cached PC a halted, enabled core is asked; the vector core always is.
  core_registers(2).core[15].valid = false;
  make_core_current(2);
  EXPECT_EQ(target_reads, 1);
  core_settings(4).core_type = corvu2;
  core_settings(4).debug_enabled = true;
  core_runtime(4).processor_state = Halted;
  // This entry is valid, yet 0x5555 must not become the PC: the hook's 0xDEAD0000 wins and the
  // read count rises from 1 to 2.
  core_registers(4).core[15] = {0x5555, false, true};
  make_core_current(4);
  EXPECT_EQ(target_reads, 2);
  EXPECT_EQ(current_pc(), 0xDEAD0000u);
  set_arm_read_pc_hook(nullptr);
}

TEST_F(CoreModelTest, ResetStateTableAndDefaults) {
  // Every core first gets values that differ from the reset state, so a core that the reset
  // skipped would be noticed.
  for (std::uint32_t n = 1; n <= kMaxCores; ++n) {
    core_runtime(n).processor_state = Running;
    core_runtime(n).mode_arch_state = Armv8_USER_AARCH;
    core_runtime(n).raised_to_el3 = true;
  }
  arm_reset_backend_state();
  for (std::uint32_t n = 1; n <= kMaxCores; ++n) {
    EXPECT_EQ(core_runtime(n).processor_state, NotConnected);
    EXPECT_EQ(core_runtime(n).mode_arch_state, Armv8_DEBUG_AARCH);
    EXPECT_FALSE(core_runtime(n).raised_to_el3);
  }
  EXPECT_EQ(low_power_shift_delays().FX, 249);
  EXPECT_EQ(low_power_shift_delays().SKERRIT, 31);

  arm_device_settings().uses_daisy_chain = true;
  arm_device_settings().numcores = 3;
  set_default_device_name_lists({{"DEVICE_RH"}, {"DEVICE_RA"}, {"DEVICE_50"}});
  set_selected_device_name("DEVICE_RA");
  arm_set_default_device_settings();
  EXPECT_EQ(arm_device_settings().numcores, 1);
  EXPECT_FALSE(arm_device_settings().uses_daisy_chain);
  EXPECT_EQ(arm_device_settings().unsecure_support, unsecure_Norvid_FTMRA);
  EXPECT_EQ(arm_device_settings().low_power_support, kvlp_Wendrel);
  EXPECT_EQ(core_settings(1).core_type, cortex_M4);
  EXPECT_EQ(core_settings(1).core_name, "M4");
  EXPECT_EQ(core_settings(1).ram_load_address, 0x1FFFFFE0u);
}

TEST_F(CoreModelTest, TheEngineCoreSelectionSwitchesTheBackEndAfterStartUp) {
  assembly::assemble_debug_library();
  EXPECT_EQ(connection_settings().io_delay_cnt, 1);
  core_registers(2).core[15] = {0x1000, false, true};
  set_core_count(2);
  select_core(2);
  EXPECT_EQ(arm_current_core(), 2u);
  EXPECT_EQ(current_pc(), 0x1000u);
  set_arm_select_core_hook(nullptr);
}

TEST_F(CoreModelTest, InvalidatingSavedRegistersTouchesOnlyTheCurrentCore) {
  // Both cores start with the same dirty, valid entry, so any difference afterwards comes from the
  // invalidation.
  core_registers(1).core[3] = {7, true, true};
  core_registers(2).core[3] = {7, true, true};
  invalidate_saved_registers();
  EXPECT_FALSE(core_registers(1).core[3].valid);
  EXPECT_FALSE(core_registers(1).core[3].dirty);
  EXPECT_TRUE(core_registers(2).core[3].valid);
}

TEST_F(CoreModelTest, CoreNumbersOutsideOneToTenAreRefusedAndTouchNoCore) {
  core_settings(1).apsel = 3;
  CapturingLogSink log;
  for (std::uint32_t n : {0u, 11u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(core_settings(n).apsel = 9, CommandException);
    EXPECT_THROW(core_runtime(n), CommandException);
    EXPECT_THROW(core_registers(n), CommandException);
    EXPECT_THROW(arm_select_core(n), CommandException);
    EXPECT_EQ(arm_current_core(), 1u) << "the current core stays";
  }
  // Cores 1 and 10 are the nearest legal numbers. Their unchanged values show that a refused
  // number is not clamped onto them.
  EXPECT_EQ(core_settings(1).apsel, 3);
  EXPECT_EQ(core_settings(10).apsel, 0);
  const auto& lines = log.lines();
  // Four accessors refuse core 11, one message each. The messages for the other two numbers do not
  // match this text.
  EXPECT_EQ(std::count_if(
                lines.begin(), lines.end(),
                [](const std::string& l) { return l.find("Error - core 11 is outside 1..10") != l.npos; }),
            4);
}

TEST(DwordCompare, ComparesAsUnsigned) {
  const auto big = static_cast<std::int32_t>(0x80000000u);
  EXPECT_TRUE(dword_less_than(1, big));
  EXPECT_FALSE(dword_greater_than(1, big));
  // As an unsigned number -1 is 0xFFFFFFFF, so 0x80000000 lies within 0x10..0xFFFFFFFF, although
  // as a signed value it would be below the lower limit.
  EXPECT_TRUE(dword_in_range(big, 0x10, -1));
  EXPECT_FALSE(dword_in_range(5, 6, big));
}

}  // namespace
}  // namespace kv::testing
