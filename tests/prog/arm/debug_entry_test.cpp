// The entry into debug of this library: the dispatch by core type, and the
// Cortex-M sequence of every initialisation kind on the emulated M4 and M0+
// running the test firmware, with a secured device erased only after a Yes.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "backend_target.h"
#include "cm_device_models.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/current_core.h"
#include "kv/prog/arm/algorithm_target.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/prog/arm/target_operations.h"
#include "kv/testing/make_core_current.h"

namespace {

using kvemu::cortex_m::CoreType;
using kvemu::cortex_m::RunState;

// Core register numbers as the debug register selector counts them: 16 is xPSR, and 20 packs
// CONTROL, FAULTMASK, BASEPRI and PRIMASK into one word with PRIMASK in bit 0.
constexpr std::uint32_t kXpsr = 16;
constexpr std::uint32_t kPackedMasks = 20;
constexpr std::uint32_t kInitWriteAddress = 0x2000C000;
constexpr std::uint32_t kInitWriteValue = 0x5A5AA5A5;
constexpr std::uint8_t kRunModeCommand = 0x1E;
constexpr std::uint32_t kFpComp0 = 0xE0002008;

// With an MDM-AP configured, plug also selects the MDM soft reset and the matching unsecure method
// in the device records, so the erase path is open to the library.
kv::testing::BackendTargetConfig secured_device() {
  kv::testing::BackendTargetConfig config;
  config.mdm = kvemu::arm::MdmApConfig{};
  config.mdm->secured = true;
  return config;
}

// One initialisation kind on one core, with the side effects it must show. An empty run_mode means
// that no start-up mode may be sent at all, which differs from 0x00, a mode that must be sent.
struct EntryCase {
  const char* name;
  CoreType core;
  kv::arm::init_type init;
  // The probe's start-up mode the sequence sends, if any.
  std::optional<std::uint8_t> run_mode;
  bool init_writes_done;
  bool masks_interrupts;
};
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

class DebugEntryTest : public ::testing::TestWithParam<EntryCase> {
 protected:
  // Collects the argument of each run-mode command in the order sent. Commands with another
  // argument count are skipped, so such a command would not show up in the result.
  std::vector<std::uint8_t> run_modes_sent() {
    std::vector<std::uint8_t> modes;
    for (const auto& command : target.stack.target().probe_commands())
      if (command.sub_command == kRunModeCommand && command.arguments.size() == 1)
        modes.push_back(command.arguments[0]);
    return modes;
  }

  kv::testing::BackendTarget target;
};

TEST_P(DebugEntryTest, LeavesCoreOneHaltedInThumbStateWithVectorCatchOff) {
  const EntryCase& c = GetParam();
  kv::testing::BackendTargetConfig config;
  config.type = c.core;
  ASSERT_NO_FATAL_FAILURE(target.plug(config));
  kv::arm::armDeviceSettingsType& device = kv::arm::arm_device_settings();
  device.init_support = c.init;
  device.num_init_writes = 1;
  // The table is filled from index 1, so a count of 1 goes with entry 1 and not entry 0. The last
  // field is the width in bytes.
  device.init_writes[1] = {kInitWriteAddress, kInitWriteValue, 4};

  ASSERT_TRUE(kv::prog::force_background_mode_on_core());

  EXPECT_FALSE(kv::prog::halt_failed());
  EXPECT_EQ(kv::arm_current_core(), 1u);
  EXPECT_EQ(target.core->state(), RunState::halted);
  // The PC still equals the reset vector, so the firmware has not executed an instruction since
  // the last reset.
  EXPECT_EQ(target.core->core_register(15), target.reset_handler()) << "halted at the reset entry";
  // Only the Thumb bit, bit 24, is set: no condition flags and exception number 0, so the core is
  // in thread mode. With the Thumb bit clear, a Cortex-M core would fault on resuming.
  EXPECT_EQ(kv::arm::arm_read_core_register(kXpsr), 0x01000000u);
  EXPECT_EQ(kv::arm::arm_read_data_long(0xE000EDFC) & 1u, 0u);
  // The line above reads DEMCR through the probe stack, this one directly from the emulated core,
  // so a stale or wrongly routed probe read can't hide a vector catch that is still on.
  EXPECT_EQ(target.demcr() & 1u, 0u) << "vector catch left on";
  EXPECT_EQ(target.peek_word(kInitWriteAddress) == kInitWriteValue, c.init_writes_done);
  // Bit 0 is PRIMASK. The comparison runs both ways: kinds that don't mask interrupts must leave
  // it clear.
  EXPECT_EQ((target.core->core_register(kPackedMasks) & 1u) != 0, c.masks_interrupts);
  const std::vector<std::uint8_t> modes = run_modes_sent();
  if (c.run_mode) {
    EXPECT_NE(std::find(modes.begin(), modes.end(), *c.run_mode), modes.end());
  } else {
    EXPECT_TRUE(modes.empty());
  }
  // Held low during debug power-up, released once debug and vector catch were set.
  ASSERT_FALSE(target.reset_line.empty());
  EXPECT_TRUE(target.reset_line.front());
  EXPECT_FALSE(target.reset_line.back());
  // Covers four comparators, 0xE0002008 to 0xE0002014, whose bit 0 is the enable bit. One left on
  // could halt the firmware later at an address no user chose.
  for (std::uint32_t comparator = kFpComp0; comparator < kFpComp0 + 16; comparator += 4) {
    std::uint32_t value = 0;
    target.core->read(comparator, 4, value);
    EXPECT_EQ(value & 1u, 0u) << "a breakpoint was left at " << std::hex << comparator;
  }
}

INSTANTIATE_TEST_SUITE_P(
    InitKinds, DebugEntryTest,
    ::testing::Values(
        EntryCase{"m4_none", CoreType::m4, kv::arm::INIT_None, {}, false, false},
        EntryCase{"m0plus_none", CoreType::m0plus, kv::arm::INIT_None, {}, false, false},
        EntryCase{"m4_bootloader", CoreType::m4, kv::arm::INIT_Brovik_Bootloader, 0x00, true, true},
        EntryCase{"m0plus_bootloader", CoreType::m0plus, kv::arm::INIT_Brovik_Bootloader, 0x00, true, true},
        EntryCase{"m4_after_release",
                  CoreType::m4,
                  kv::arm::INIT_After_Debug_Entry_and_Reset_Release,
                  {},
                  true,
                  false},
        EntryCase{"m4_nmi_disable", CoreType::m4, kv::arm::INIT_Norvid_NMI_Disable, {}, true, false},
        EntryCase{"m4_yarven", CoreType::m4, kv::arm::INIT_Brovik_yarven12xx, 0x12, true, true},
        EntryCase{"m0plus_quick_halt", CoreType::m0plus, kv::arm::INIT_silabs_quick_halt, 0x01, false, false},
        EntryCase{"m4_xmc", CoreType::m4, kv::arm::INIT_Infineon_XMC1000, 0x02, false, false}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// This library's debug enable does not read FP_CTRL: the comparator count
// and revision the debugger knew stay, here and in the shared count.
TEST(DebugEnableTest, ConnectingLeavesTheBreakpointUnitAsItWas) {
  kv::testing::BackendTarget target;
  ASSERT_NO_FATAL_FAILURE(target.plug({}));
  kv::arm::core_settings_type& core = kv::arm::current_core_settings();
  // Marker values put in after plug; a count or revision taken from FP_CTRL during the entry would
  // overwrite them.
  core.num_hw_breakpoints = 3;
  core.fpb_revision = 1;
  kv::arm::set_hw_breakpoint_count(3);

  ASSERT_TRUE(kv::prog::force_background_mode_on_core());
  // The entry has already enabled debug once; the direct call checks that a repeated enable keeps
  // the markers too.
  EXPECT_TRUE(kv::arm::CM_enable_debug_module());

  EXPECT_EQ(kv::arm::current_core_settings().num_hw_breakpoints, 3);
  EXPECT_EQ(kv::arm::current_core_settings().fpb_revision, 1u);
  EXPECT_EQ(kv::arm::hw_breakpoint_count(), 3u);
  EXPECT_EQ(kv::arm::cm_cpuid_core_type(), kv::arm::cortex_M4) << "CPUID is still read";
  EXPECT_TRUE(kv::arm::current_core_settings().debug_enabled);
}

struct DispatchCase {
  kv::arm::arm_core_type type;
  bool halted;
};

// Core types from core_unknown on have no entry: nothing reaches the probe.
TEST(DebugEntryDispatchTest, CortexMTypesEnterAndUnknownTypesFailWithoutProbeTraffic) {
  // 10 and 255 are cast because they stand for types without an entry, so the dispatch has to turn
  // down values beyond the known ones and not just core_unknown.
  const DispatchCase cases[] = {{kv::arm::cortex_M0plus, true},
                                {kv::arm::cortex_M3, true},
                                {kv::arm::cortex_M4, true},
                                {kv::arm::cortex_M7, true},
                                {kv::arm::cortex_M0, true},
                                {kv::arm::core_unknown, false},
                                {static_cast<kv::arm::arm_core_type>(10), false},
                                {static_cast<kv::arm::arm_core_type>(255), false}};
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    kv::testing::BackendTarget target;
    ASSERT_NO_FATAL_FAILURE(target.plug({}));
    kv::arm::arm_device_settings().numcores = 2;
    kv::arm::core_settings(1).core_type = c.type;
    kv::arm::core_settings(2).core_type = kv::arm::cortex_M4;
    // Core 2 is a valid M4 and is current, while core 1 has the type under test. A dispatch that
    // went by the current core would halt in the unknown cases and fail them; the entry has to
    // switch to core 1 first.
    kv::testing::make_core_current(2);
    // Taken after plug and the core switch, so that only requests made by the entry itself count.
    const std::size_t requests = target.stack.request_count();

    EXPECT_EQ(kv::prog::force_background_mode_on_core(), c.halted);

    EXPECT_EQ(kv::arm_current_core(), 1u) << "core 1 stays current";
    EXPECT_EQ(kv::prog::halt_failed(), !c.halted);
    if (!c.halted) {
      EXPECT_EQ(target.stack.request_count(), requests);
    }
  }
}

// No erase without a Yes, whatever byte 1202 of the host's record says.
TEST(DebugEntrySecuredTest, ASecuredDeviceIsErasedOnlyAfterAYes) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    // A fresh target for each answer: an erase after Yes changes the device, and its erase count
    // must not carry over into the No case.
    kv::testing::BackendTarget target;
    ASSERT_NO_FATAL_FAILURE(target.plug(secured_device()));
    kv::testing::DialogHost dialogs(target.stack.host());
    dialogs.say_yes = yes;
    kv::arm::set_host_prompts_allowed(true);

    const bool halted = kv::prog::force_background_mode_on_core();

    // The whole list is compared, so the question must come exactly once for either answer; a
    // second prompt after a No would fail here.
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Device is secure. Erase to unsecure?"});
    EXPECT_EQ(target.mdm->erases(), yes ? 1 : 0);
    EXPECT_EQ(halted, yes);
    if (yes) {
      EXPECT_EQ(kv::arm::arm_read_core_register(kXpsr), 0x01000000u);
    }
  }
}

TEST(DebugEntrySecuredTest, WithoutAUserToAskASecuredDeviceIsLeftAlone) {
  kv::testing::BackendTarget target;
  ASSERT_NO_FATAL_FAILURE(target.plug(secured_device()));
  // Prompts are turned off explicitly because the setting lies outside the target object, and
  // another test may have left it on. Having nobody to ask counts as a No: no erase, and the entry
  // reports a failed halt.
  kv::arm::set_host_prompts_allowed(false);

  EXPECT_FALSE(kv::prog::force_background_mode_on_core());

  EXPECT_EQ(target.mdm->erases(), 0);
  EXPECT_TRUE(kv::prog::halt_failed());
}

TEST(MassEraseTest, ErasesACortexMDeviceAndNothingElse) {
  kv::testing::BackendTarget target;
  ASSERT_NO_FATAL_FAILURE(target.plug(secured_device()));
  // The erase is called without the debug entry, so debug power has to be requested here.
  ASSERT_TRUE(kv::arm::request_debug_power_up());
  // The refusal is tried first, while the erase count is still 0. The same device is then erased
  // once only the core type has changed, which shows that the type alone caused the refusal.
  kv::arm::current_core_settings().core_type = kv::arm::cortex_A;
  EXPECT_FALSE(kv::prog::mass_erase_unsecure());
  EXPECT_EQ(target.mdm->erases(), 0);
  kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
  EXPECT_TRUE(kv::prog::mass_erase_unsecure());
  EXPECT_EQ(target.mdm->erases(), 1);
}

}  // namespace
