// The connect and reset sequence against an emulated device whose core halts
// on reset vector catch, per device option: reset line, probe start-up
// commands, the unlock of a secured device and the boot-ROM run.
#include <algorithm>

#include "cm_device_models.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/constdat.h"

using namespace kv::arm;
using namespace kv::transport;

namespace kv::testing {
namespace {

using kvemu::arm::MdmApConfig;

// Start of the boot vector table in these tests; the word at offset 4 is the reset vector.
constexpr std::uint32_t kBootBase = 0x00100000;

class CmConnectTest : public ArmTest {
 protected:
  CmConnectTest() {
    current_core_settings().core_type = cortex_M4;
    arm_device_settings().low_power_support = kvlp_unsupported;
    // Records each change of the line in order, true for asserted, so the tests can compare whole
    // sequences.
    link.target.on_reset_line([this](bool asserted) { reset_line.push_back(asserted); });
    link.target.debug_port().attach_ap(1, mdm);
  }
  // The setting outlives the fixture, and left on it would force an erase in a later test.
  ~CmConnectTest() override { connection_settings().force_mass_erase = 0; }
  bool logged(const std::string& text) const {
    return std::any_of(log.lines().begin(), log.lines().end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  MdmApConfig& mdm_config() { return mdm->config(); }

  ScopedCablePort port;
  std::shared_ptr<HaltingCore> core = std::make_shared<HaltingCore>();
  DeviceLink link{core, core};
  // Refers to the core, so it has to be declared after it.
  std::shared_ptr<kvemu::arm::MdmAp> mdm = std::make_shared<kvemu::arm::MdmAp>(*core);
  std::vector<bool> reset_line;
  CapturingLogSink log;
};

TEST_F(CmConnectTest, ResetLineAndStartUpCommandsPerDeviceOption) {
  struct Case {
    const char* what;
    hard_reset_type hard;
    init_type init;
    std::vector<bool> reset_line;
    std::vector<std::vector<std::uint8_t>> probe_commands;
    // Counts resets from any source. With no reset line there is still 1, and a toggle before
    // debug entry adds its own to make 2, while a line held low during debug entry needs no second
    // one.
    int reset_releases;
  };
  const Case cases[] = {
      {"held low during debug entry", hard_reset_low_during_debug_entry, INIT_None, {true, false}, {}, 1},
      {"toggled before debug entry", hard_reset_toggle_before_debug_entry, INIT_None, {true, false}, {}, 2},
      {"no reset line", hard_reset_unsupported, INIT_None, {}, {}, 1},
      {"quick halt", hard_reset_unsupported, INIT_silabs_quick_halt, {}, {{0x1E, 1}}, 1},
      {"early start-up", hard_reset_unsupported, INIT_Infineon_XMC1000, {}, {{0x1E, 2}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arm_device_settings().hard_reset = c.hard;
    arm_device_settings().init_support = c.init;
    arm_device_settings().unsecure_support = unsecure_unsupported;
    reset_line.clear();
    // The command list grows over all cases, so only what lies beyond this count belongs to the
    // current connect.
    const auto commands_before = link.probe_commands().size();
    const int resets_before = core->resets;

    EXPECT_TRUE(CM_force_background_mode());

    EXPECT_EQ(reset_line, c.reset_line);
    const auto commands = link.probe_commands();
    EXPECT_EQ(std::vector(commands.begin() + static_cast<std::ptrdiff_t>(commands_before), commands.end()),
              c.probe_commands);
    EXPECT_EQ(core->resets, resets_before + c.reset_releases);
    EXPECT_TRUE(core->halted);
    EXPECT_FALSE(logged("Warning - could not do vector catch"));
  }
}

TEST_F(CmConnectTest, XmcStopsTheBootCodeAtTheUserEntry) {
  arm_device_settings().hard_reset = hard_reset_unsupported;
  arm_device_settings().init_support = INIT_Infineon_XMC1000;
  arm_device_settings().unsecure_support = unsecure_unsupported;
  arm_device_settings().boot_base_address = kBootBase;
  // Bit 0 of the vector only marks Thumb code, so the entry is 0x800. The breakpoint there is
  // 0x800 plus the enable bit plus 0x40000000 for the lower halfword, and the final 0 removes it
  // once the core has stopped.
  core->memory.set_word(kBootBase + 4, 0x00000801);
  ASSERT_TRUE(CM_force_background_mode());
  EXPECT_EQ(core->fp_comp1_writes, (std::vector<std::uint32_t>{0x40000801, 0}));
}

TEST_F(CmConnectTest, WithoutVectorCatchTheCoreIsForcedToStop) {
  arm_device_settings().unsecure_support = unsecure_unsupported;
  // The core runs on after its reset, so the sequence has to fall back to a plain halt; the
  // connect still succeeds, with a warning.
  core->catches_reset_vector = false;
  EXPECT_TRUE(CM_force_background_mode());
  EXPECT_TRUE(logged("Warning - could not do vector catch. Forcing device to stop"));
  EXPECT_TRUE(core->halted);
}

TEST_F(CmConnectTest, NoDebugPowerAfterTwoTriesEndsTheSequence) {
  link.target.debug_port().config().acknowledges_power_up = false;
  EXPECT_FALSE(CM_force_background_mode());
  EXPECT_EQ(reset_line, (std::vector<bool>{true, false, true, false}))
      << "held low for each try, then released";
  // One reset for each release of the line; after the second failed try the sequence stops without
  // having halted the core.
  EXPECT_EQ(core->resets, 2);
  EXPECT_FALSE(core->halted);
}

TEST_F(CmConnectTest, SecuredDeviceIsErasedOnlyWithConsentOrTheSetting) {
  struct Connect {
    // The first three fields set up the connect, the other three are what it should lead to.
    bool secured;
    bool prompts_allowed;
    bool user_says_yes;
    bool asked;
    bool erased;
    const char* status;  // a status line expected, or nullptr
  };
  struct Case {
    const char* what;
    bool force_setting;
    std::vector<Connect> connects;
  };
  // The last case runs three connects in a row. The setting erases on the first one even though
  // the device is not secured; after that it is used up, and a secured device again needs a yes or
  // is left alone.
  const Case cases[] = {
      {"asked, yes", false, {{true, true, true, true, true, "Device is secured. Erasing ..."}}},
      {"asked, no", false, {{true, true, false, true, false, nullptr}}},
      {"not secured: no question", false, {{false, true, true, false, false, nullptr}}},
      {"nobody to ask: left secured",
       false,
       {{true, false, true, false, false, "Device is secured. It was not erased"}}},
      {"forced once per load, then asked",
       true,
       {{false, false, true, false, true, "Forcing mass erase..."},
        {true, true, true, true, true, "Device is secured. Erasing ..."},
        {true, false, true, false, false, "Device is secured. It was not erased"}}},
  };
  arm_device_settings().hard_reset = hard_reset_unsupported;
  arm_device_settings().unsecure_support = unsecure_Norvid_normal;
  DialogHost host(sandbox.host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connection_settings().force_mass_erase = c.force_setting ? 1 : 0;
    for (std::size_t i = 0; i < c.connects.size(); ++i) {
      const Connect& k = c.connects[i];
      SCOPED_TRACE(i);
      // Set for each connect, so that it starts from the state its row names, whatever an earlier
      // erase left behind.
      mdm_config().secured = k.secured;
      set_host_prompts_allowed(k.prompts_allowed);
      host.say_yes = k.user_says_yes;
      host.questions.clear();
      sandbox.host.clear_output();
      const int erases_before = mdm->erases();

      // The connect succeeds even if the device stays secured; the outcome of the erase is seen
      // only in the counts and the output.
      EXPECT_TRUE(CM_force_background_mode());

      EXPECT_EQ(host.questions.size(), k.asked ? 1u : 0u);
      EXPECT_EQ(mdm->erases(), erases_before + (k.erased ? 1 : 0));
      // A null status means that the output is not checked for one, not that there must be none.
      if (k.status) {
        EXPECT_EQ(output_lines_with(k.status), 1);
      }
      EXPECT_EQ(output_lines_with("Error - mass erase failed"), 0);
    }
    EXPECT_EQ(forced_mass_erase_done(), c.force_setting);
  }
}

TEST_F(CmConnectTest, FailedEraseIsReported) {
  arm_device_settings().hard_reset = hard_reset_unsupported;
  arm_device_settings().unsecure_support = unsecure_Norvid_normal;
  DialogHost host(sandbox.host);
  set_host_prompts_allowed(true);
  mdm_config().secured = true;
  // The erase is started but never finishes. The user is asked once, the failure is printed once,
  // and the connect still returns TRUE.
  mdm_config().completes_erase = false;
  EXPECT_TRUE(CM_force_background_mode());
  EXPECT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(output_lines_with("Error - mass erase failed. The device may still be secured."), 1);
}

TEST_F(CmConnectTest, BootRomRunsToTheUserProgram) {
  struct Case {
    const char* what;
    init_type init;
    std::uint32_t reset_vector;
    std::vector<std::uint32_t> fp_comp1;
    std::vector<std::vector<std::uint8_t>> probe_commands;
    std::uint32_t boot_done_word;
  };
  // A valid vector gets a breakpoint at the user entry: 0xA03 means 0xA02, the upper halfword,
  // hence 0x80000A01, and 0xA01 means the lower one, 0x40000A01. An erased vector gives no address
  // to stop at, so no breakpoint and no probe command is expected.
  const Case cases[] = {
      {"boot loader", INIT_Brovik_Bootloader, 0x00000A03, {0x80000A01, 0}, {{0x1E, 0}}, 0},
      {"yarven", INIT_Brovik_yarven12xx, 0x00000A01, {0x40000A01, 0}, {{0x1E, 0x12}}, 0},
      {"boot loader, erased vector", INIT_Brovik_Bootloader, 0xFFFFFFFF, {}, {}, 0},
      {"yarven, erased vector", INIT_Brovik_yarven12xx, 0xFFFFFFFF, {}, {}, 0x80},
  };
  arm_device_settings().hard_reset = hard_reset_unsupported;
  arm_device_settings().unsecure_support = unsecure_unsupported;
  arm_device_settings().boot_base_address = kBootBase;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arm_device_settings().init_support = c.init;
    core->memory.set_word(kBootBase + 4, c.reset_vector);
    // Cleared for each case, so that a value left by an earlier one can't pass for a fresh write;
    // only the last row expects 0x80 here.
    core->memory.set_word(0x40004000, 0);
    core->fp_comp1_writes.clear();
    // The core, the link and the clock are shared by all cases, so resumes, commands and time are
    // measured from here.
    const int resumes_before = core->resumes;
    const auto commands_before = link.probe_commands().size();
    const std::int64_t start = sandbox.clock.now();

    EXPECT_TRUE(CM_force_background_mode());

    EXPECT_EQ(core->fp_comp1_writes, c.fp_comp1);
    const auto commands = link.probe_commands();
    EXPECT_EQ(std::vector(commands.begin() + static_cast<std::ptrdiff_t>(commands_before), commands.end()),
              c.probe_commands);
    EXPECT_EQ(core->memory.word(0x40004000), c.boot_done_word);
    EXPECT_TRUE(core->halted);
    // With no user entry to stop at, the core is resumed exactly once, left running for at least
    // 10,000 ticks of the test clock and then halted.
    if (c.reset_vector == 0xFFFFFFFF) {
      EXPECT_EQ(core->resumes, resumes_before + 1);
      EXPECT_GE(sandbox.clock.now() - start, 10'000) << "the boot ROM ran a while";
    }
  }
}

}  // namespace
}  // namespace kv::testing
