// The secured test, the question and the mass erase of each device family,
// against models of their access ports and flash controllers.
#include "cm_device_models.h"
#include "kv/arm/cortex_m.h"
#include "kvemu/arm/authentication_ap.h"
#include "kvemu/arm/erase_control_ap.h"
#include "kvemu/arm/nvmc_bus.h"
#include "kvemu/arm/recording_target_device.h"
#include "kvemu/arm/system_call_bus.h"

using namespace kv::arm;

namespace kv::testing {
namespace {

using kvemu::arm::AuthenticationAp;
using kvemu::arm::AuthenticationApBus;
using kvemu::arm::AuthenticationApConfig;
using kvemu::arm::EraseControlAp;
using kvemu::arm::EraseControlApConfig;
using kvemu::arm::MdmApConfig;
using kvemu::arm::NvmcBus;
using kvemu::arm::NvmcConfig;
using kvemu::arm::RecordingTargetDevice;

// The unsecure methods run on a halted core.
std::shared_ptr<RecordingTargetDevice> halted_device() {
  auto device = std::make_shared<RecordingTargetDevice>();
  device->halted = true;
  return device;
}

// GoogleTest builds a new fixture for each test, but the passes of a loop share its bus and
// device. Whatever a pass leaves in them must be cleared before the next. The core type matters
// too, since it decides how an authentication AP is reached; tests that depend on it set their
// own.
class CmUnsecureTest : public ArmTest {
 protected:
  CmUnsecureTest() { current_core_settings().core_type = cortex_M4; }
  // Works in microseconds of the sandbox clock, the same clock the waits under test are measured
  // by.
  std::int64_t elapsed_since(std::int64_t start) const { return sandbox.clock.now() - start; }

  std::shared_ptr<kvemu::arm::SparseMemory> bus = std::make_shared<kvemu::arm::SparseMemory>();
  std::shared_ptr<RecordingTargetDevice> device = halted_device();
};

// An MDM-AP at AP 1 in front of `device`.
struct MdmDevice {
  // The link is declared first and so is built before the MDM-AP exists. The AP is attached in the
  // body and is seen by the calls a test makes afterwards.
  MdmDevice(std::shared_ptr<kvemu::arm::DebugBus> bus, std::shared_ptr<RecordingTargetDevice> device,
            MdmApConfig config)
      : link(std::move(bus), device), mdm(std::make_shared<kvemu::arm::MdmAp>(*device, config)) {
    link.target.debug_port().attach_ap(1, mdm);
  }
  DeviceLink link;
  std::shared_ptr<kvemu::arm::MdmAp> mdm;
};

TEST_F(CmUnsecureTest, MdmSecuredTest) {
  struct Case {
    const char* what;
    unsecure_support_type method;
    bool secured, erase_enabled, flash_ready;
    bool reported_secured, erase_disabled;
  };
  // A flash that never reports ready leaves the secured bit without meaning, so the device counts
  // as not secured even though the model has it set. The erase-disabled state is likewise looked
  // at for the normal method alone: the FTMRA row has the same configuration as the one before it
  // but must not report it.
  const Case cases[] = {
      {"secured", unsecure_Norvid_normal, true, true, true, true, false},
      {"not secured", unsecure_Norvid_normal, false, true, true, false, false},
      {"secured, erase disabled", unsecure_Norvid_normal, true, false, true, true, true},
      {"erase disabled counts only for the normal method", unsecure_Norvid_FTMRA, true, false, true, true,
       false},
      {"flash never ready counts as not secured", unsecure_Norvid_normal, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The method selects which secured test runs, so it has to be set before the call.
    arm_device_settings().unsecure_support = c.method;
    MdmApConfig config;
    config.secured = c.secured;
    config.mass_erase_enabled = c.erase_enabled;
    config.flash_ready = c.flash_ready;
    MdmDevice target(bus, device, config);
    const std::int64_t start = sandbox.clock.now();
    EXPECT_EQ(CM_IS_DEVICE_SECURED(), c.reported_secured);
    // This is shared state written by the secured test. The third row leaves it true and the
    // fourth expects false, so each call must set it afresh.
    EXPECT_EQ(mass_erase_disabled(), c.erase_disabled);
    if (!c.flash_ready) {
      // The wait for the flash ends after about 20 ms; the upper bound leaves room for the
      // polling.
      EXPECT_GE(elapsed_since(start), 20'000);
      EXPECT_LT(elapsed_since(start), 100'000);
    }
  }
}

TEST_F(CmUnsecureTest, MdmMassEraseWaitsAreBounded) {
  struct Case {
    const char* what;
    unsecure_support_type method;
    // Each row changes at most one switch of a good configuration. The lambdas capture nothing,
    // which lets them convert to a plain function pointer.
    void (*configure)(MdmApConfig&);
    bool result;
    int erases;
    std::int64_t at_least_us;  // time spent in failed waits
  };
  // The FTMRA method sends its own command bits, which the model refuses unless told to accept
  // them. That refusal looks like a missing acknowledge: no erase happens and the call gives up
  // after 20 ms. An erase that starts but never completes is given five seconds, as a mass erase
  // takes far longer than an acknowledge.
  const Case cases[] = {
      {"normal", unsecure_Norvid_normal, [](MdmApConfig&) {}, true, 1, 0},
      {"FTMRA command bits", unsecure_Norvid_FTMRA, [](MdmApConfig& c) { c.accepts_ftmra_control = true; },
       true, 1, 0},
      {"FTMRA bits refused: no acknowledge", unsecure_Norvid_FTMRA, [](MdmApConfig&) {}, false, 0, 20'000},
      {"reset held", unsecure_Norvid_FTMRE_RH, [](MdmApConfig&) {}, true, 1, 0},
      {"flash never ready", unsecure_Norvid_normal, [](MdmApConfig& c) { c.flash_ready = false; }, false, 0,
       20'000},
      {"never acknowledged", unsecure_Norvid_normal, [](MdmApConfig& c) { c.acknowledges_erase = false; },
       false, 0, 20'000},
      {"never completes", unsecure_Norvid_normal, [](MdmApConfig& c) { c.completes_erase = false; }, false, 0,
       5'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arm_device_settings().unsecure_support = c.method;
    MdmApConfig config;
    config.secured = true;
    c.configure(config);
    // The recording device is shared by all rows, so levels recorded by an earlier row would
    // otherwise be mistaken for this one's.
    device->reset_line.clear();
    MdmDevice target(bus, device, config);
    const std::int64_t start = sandbox.clock.now();
    EXPECT_EQ(CM_unsecure_device(), c.result);
    EXPECT_EQ(target.mdm->erases(), c.erases);
    EXPECT_GE(elapsed_since(start), c.at_least_us);
    // A loose limit that shows the waits end at all. For the row that never completes it is 5 s +
    // 5.1 s = 10.1 s.
    EXPECT_LT(elapsed_since(start), c.at_least_us + 5'100'000);
    // This method erases with reset held, so the last level recorded on the line must be the
    // released one, true.
    if (c.method == unsecure_Norvid_FTMRE_RH) {
      ASSERT_FALSE(device->reset_line.empty());
      EXPECT_TRUE(device->reset_line.back()) << "the erased device is left in reset";
    }
  }
}

// An authentication AP as memory (Cortex-M0+) or in place of the core's MEM-AP.
struct AapDevice {
  // The core type picks the bus while the link is being built. The first branch is converted to
  // the base pointer by hand, because the conditional operator needs a common type for its two
  // results.
  AapDevice(arm_core_type core, std::shared_ptr<RecordingTargetDevice> device, AuthenticationApConfig config)
      : link(core == cortex_M0plus
                 ? std::shared_ptr<kvemu::arm::DebugBus>(std::make_shared<AuthenticationApBus>(
                       *device, std::make_shared<kvemu::arm::SparseMemory>(), config))
                 : std::make_shared<kvemu::arm::SparseMemory>(),
             device) {
    if (core == cortex_M0plus) {
      // The cast is valid because the same comparison chose the bus in the initializer. The two
      // conditions have to be changed together.
      registers = &static_cast<AuthenticationApBus&>(link.target.bus()).registers();
      return;
    }
    ap = std::make_shared<AuthenticationAp>(*device, nullptr, config);
    registers = &ap->registers();
    // An unlocked device shows its MEM-AP.
    if (config.locked) link.target.debug_port().attach_ap(0, ap);
  }
  DeviceLink link;
  std::shared_ptr<AuthenticationAp> ap;
  // Does not own what it points to: the registers belong to the bus held by the link or to `ap`,
  // both of which live as long as this object.
  kvemu::arm::AuthenticationApRegisters* registers = nullptr;
};

TEST_F(CmUnsecureTest, AuthenticationApAsMemoryOrAsTheCoreAp) {
  struct Case {
    const char* what;
    arm_core_type core;
    std::uint32_t identification;
    bool locked;
    bool secured;
  };
  // Both identification values must be accepted, on either path. The unlocked rows keep a valid id
  // in the configuration, yet it must not be found, since the registers are then not visible. A
  // Cortex-M0 is reported as not secured even with a locked AP in place.
  const Case cases[] = {
      {"M0+ memory, first id", cortex_M0plus, 0x16E60001, true, true},
      {"M0+ memory, later id", cortex_M0plus, 0x26E60011, true, true},
      {"M4 AP register, later id", cortex_M4, 0x26E60011, true, true},
      {"M7 AP register, first id", cortex_M7, 0x16E60001, true, true},
      {"M4 unlocked: the MEM-AP's id", cortex_M4, 0x16E60001, false, false},
      {"M0+ unlocked: nothing at the AAP's address", cortex_M0plus, 0x16E60001, false, false},
      {"M0 has no AAP", cortex_M0, 0x16E60001, true, false},
  };
  arm_device_settings().unsecure_support = unsecure_SiliconLabs_AAP;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The code under test chooses between memory and AP access by this setting, so it must agree
    // with the core the model is built for.
    current_core_settings().core_type = c.core;
    AuthenticationApConfig config;
    config.idr = c.identification;
    config.locked = c.locked;
    AapDevice target(c.core, device, config);
    EXPECT_EQ(CM_IS_DEVICE_SECURED(), c.secured);
  }
}

// A good run sends an erase, waits until the busy state ends and then sends a system reset, so
// each counter shows 1. With a key the model does not accept, both commands are refused, hence 2
// refusals with no erase and no reset. If the erase stays busy, the call gives up and the reset is
// not sent.
TEST_F(CmUnsecureTest, AuthenticationApEraseThenReset) {
  struct Case {
    const char* what;
    arm_core_type core;
    const char* key_setting;  // nullptr: the default key
    bool never_ends;
    bool result;
    int erases, resets, refused;
  };
  const Case cases[] = {
      {"memory", cortex_M0plus, nullptr, false, true, 1, 1, 0},
      {"AP registers", cortex_M4, nullptr, false, true, 1, 1, 0},
      {"key from the settings", cortex_M3, "$CFACC118", false, true, 1, 1, 0},
      {"another key from the settings", cortex_M3, "$12345678", false, true, 0, 0, 2},
      {"memory, busy for ever", cortex_M0plus, nullptr, true, false, 0, 0, 0},
      {"AP registers, busy for ever", cortex_M7, nullptr, true, false, 0, 0, 0},
  };
  arm_device_settings().unsecure_support = unsecure_SiliconLabs_AAP;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    current_core_settings().core_type = c.core;
    // Written in every pass, with or without a key in the row, so that a key from an earlier row
    // does not carry over.
    sandbox.host.set_setting("STARTUP", "AAP_COMMAND_KEY", c.key_setting ? c.key_setting : "");
    AuthenticationApConfig config;
    // One busy answer makes the wait loop go round at least once before it may succeed.
    config.erase_busy_reads = 1;
    config.erase_never_ends = c.never_ends;
    AapDevice target(c.core, device, config);
    const std::int64_t start = sandbox.clock.now();
    EXPECT_EQ(CM_unsecure_device(), c.result);
    // Commands may still be queued when the call returns, and the counters are complete only after
    // the flush.
    flush_queue(kDecodeAll);
    EXPECT_EQ(target.registers->erases(), c.erases);
    EXPECT_EQ(target.registers->system_resets(), c.resets);
    EXPECT_EQ(target.registers->refused_commands(), c.refused);
    // The wait must last the full five seconds and then stop within a further 100 ms.
    if (c.never_ends) {
      EXPECT_GE(elapsed_since(start), 5'000'000);
      EXPECT_LT(elapsed_since(start), 5'100'000);
    }
  }

  // A Cortex-M0 has no authentication AP to command, so the method must fail there without a model
  // being set up.
  current_core_settings().core_type = cortex_M0;
  EXPECT_FALSE(CM_unsecure_device());
}

// The first family is erased through a flash controller on the memory bus, the second through an
// AP of its own at AP 1. Both must report secured before the erase and not secured after it. When
// the erase cannot finish, the call fails after five seconds and the device is still reported as
// secured.
TEST_F(CmUnsecureTest, EraseAllOfBothRadioFamilies) {
  arm_device_settings().unsecure_support = unsecure_NordicSemi_nRF51;
  for (bool never_ready : {false, true}) {
    SCOPED_TRACE(never_ready);
    NvmcConfig config;
    config.erase_busy_reads = 1;
    config.never_ready = never_ready;
    auto nvmc = std::make_shared<NvmcBus>(*device, std::make_shared<kvemu::arm::SparseMemory>(), config);
    DeviceLink link(nvmc, device);
    EXPECT_TRUE(CM_IS_DEVICE_SECURED());
    const std::int64_t start = sandbox.clock.now();
    EXPECT_EQ(CM_unsecure_device(), !never_ready);
    // Checked for the failing pass as well: erasing must be disabled again on every way out, not
    // just after success.
    EXPECT_EQ(nvmc->config_register(), 0u) << "back to read only";
    EXPECT_EQ(nvmc->erases(), never_ready ? 0 : 1);
    EXPECT_EQ(CM_IS_DEVICE_SECURED(), never_ready);
    if (never_ready) {
      EXPECT_GE(elapsed_since(start), 5'000'000);
    }
  }

  arm_device_settings().unsecure_support = unsecure_NordicSemi_nRF52;
  for (bool never_ends : {false, true}) {
    SCOPED_TRACE(never_ends);
    EraseControlApConfig config;
    config.erase_busy_reads = 1;
    config.erase_never_ends = never_ends;
    DeviceLink link(bus, device);
    auto ctrl = std::make_shared<EraseControlAp>(*device, config);
    // The AP is added once the link stands, so the queries below are the first to find it there.
    link.target.debug_port().attach_ap(1, ctrl);
    EXPECT_TRUE(CM_IS_DEVICE_SECURED());
    const std::int64_t start = sandbox.clock.now();
    EXPECT_EQ(CM_unsecure_device(), !never_ends);
    EXPECT_EQ(ctrl->erases(), never_ends ? 0 : 1);
    EXPECT_EQ(CM_IS_DEVICE_SECURED(), never_ends);
    if (never_ends) {
      EXPECT_GE(elapsed_since(start), 5'000'000);
    }
  }
}

// Protection is read and changed by system calls, so a device whose calls never finish cannot be
// read at all and counts as not secured, although the model is protected. The attempt to open it
// then fails and leaves the protection as it was.
TEST_F(CmUnsecureTest, ProtectionOfTheSystemCallFamily) {
  struct Case {
    const char* what;
    std::uint8_t protection;
    init_type init;
    bool never_completes;
    bool secured, result;
    std::uint8_t protection_after;
    bool reacquired;
  };
  // The two acquire types open the device alike but differ afterwards: port 4 makes the probe send
  // its acquire command again, port 5 does not. The port 4 command is sent even when the unsecure
  // call fails or the device was open from the start.
  const Case cases[] = {
      {"protected, port 4 acquire", kvemu::arm::kProtectionProtected, INIT_Cypress_Acquire_Port4, false, true,
       true, kvemu::arm::kProtectionOpen, true},
      {"protected, port 5 acquire", kvemu::arm::kProtectionProtected, INIT_Cypress_Acquire_Port5, false, true,
       true, kvemu::arm::kProtectionOpen, false},
      {"open", kvemu::arm::kProtectionOpen, INIT_Cypress_Acquire_Port4, false, false, true,
       kvemu::arm::kProtectionOpen, true},
      {"system calls never finish", kvemu::arm::kProtectionProtected, INIT_Cypress_Acquire_Port4, true, false,
       false, kvemu::arm::kProtectionProtected, true},
  };
  arm_device_settings().unsecure_support = unsecure_Cypress_Psoc4;
  arm_device_settings().cypress4_sysreq_address = 0x40100004;
  arm_device_settings().cypress4_sysarg_address = 0x40100008;
  current_core_settings().core_type = cortex_M0;
  current_core_settings().ram_load_address = 0x20000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Building the link performs an acquire of its own if one is configured. None is set until the
    // link exists, so that the recorded probe commands come from the unsecure call alone.
    arm_device_settings().init_support = INIT_None;
    kvemu::arm::SystemCallConfig config;
    config.protection = c.protection;
    config.busy_reads = 0;
    config.never_completes = c.never_completes;
    auto core = std::make_shared<HaltingCore>();
    core->halted = true;
    // One core object is handed to the bus and to the link, so both sides work with the same
    // halted core.
    auto srom = std::make_shared<kvemu::arm::SystemCallBus>(*core, core, config);
    DeviceLink link(srom, core);
    arm_device_settings().init_support = c.init;  // after the link's own acquire
    EXPECT_EQ(CM_IS_DEVICE_SECURED(), c.secured);
    EXPECT_EQ(CM_unsecure_device(), c.result);
    EXPECT_EQ(srom->protection(), c.protection_after);
    // The list must hold exactly one command of two bytes, so a repeated acquire would not count
    // as a match. False, on the other hand, means any other content, not just an empty list.
    const bool reacquired = link.probe_commands() == std::vector<std::vector<std::uint8_t>>{{0x12, 0x44}};
    EXPECT_EQ(reacquired, c.reacquired);
  }
}

// The question depends on two things: a disabled mass erase comes first and wins even when flash
// access control is set, then access control adds its long warning, and otherwise the plain
// question is asked.
TEST_F(CmUnsecureTest, QuestionTextsAndOnlyAGivenYesCounts) {
  DialogHost host(sandbox.host);
  struct Case {
    const char* what;
    bool erase_enabled;
    memory_protection_supported_type protection;
    const char* text;
  };
  const Case cases[] = {
      {"erase disabled", false, memory_protection_Norvid_FAC,
       "Device is permanently secure (Mass erase is disabled). Try to unsecure anyways?"},
      {"flash access control", true, memory_protection_Norvid_FAC,
       "Device is secure. Erase to unsecure? WARNING: All information on this device will be erased. This "
       "includes "
       "any pre-programmed libraries that may have been stored in a Flash Access Controlled (FAC) region "
       "(such as a "
       "motor control library)!"},
      {"plain", true, memory_protection_unsupported, "Device is secure. Erase to unsecure?"},
  };
  arm_device_settings().unsecure_support = unsecure_Norvid_normal;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MdmApConfig config;
    config.secured = true;
    config.mass_erase_enabled = c.erase_enabled;
    MdmDevice target(bus, device, config);
    // Has to come before the question, because this call records whether mass erase is disabled,
    // and the text is chosen from that.
    ASSERT_TRUE(CM_IS_DEVICE_SECURED());
    arm_device_settings().memory_protection = c.protection;
    // The host answers both ways, and the result must follow the answer. Comparing the whole list
    // also proves that the user is asked just once.
    for (bool yes : {true, false}) {
      host.say_yes = yes;
      host.questions.clear();
      EXPECT_EQ(CM_ask_to_unsecure_device(), yes);
      EXPECT_EQ(host.questions, std::vector<std::string>{c.text});
    }
  }
  EXPECT_GE(output_lines_with("Device is Secure."), 1);

  host.questions.clear();
  // Without a way to unsecure the device there is nothing to consent to: the answer is no, and no
  // question may appear.
  arm_device_settings().unsecure_support = unsecure_unsupported;
  EXPECT_FALSE(CM_ask_to_unsecure_device());
  EXPECT_TRUE(host.questions.empty());

  arm_device_settings().unsecure_support = unsecure_Norvid_normal;
  sandbox.host.set_javalink_connected(false);
  EXPECT_FALSE(CM_ask_to_unsecure_device()) << "no user to answer is no consent";
}

// Names match without regard to case and anywhere in the text, so "Board with KVS24RE8" is found.
// A match needs the whole pattern: "KVS08R" is too short, and "kvl50m128" lacks the ending that
// makes "KVL50M128LH" a 50 MHz device. A name that matches nothing, the empty one included, gets
// the normal method and the ordinary low-power support.
TEST_F(CmUnsecureTest, DeviceNameListsChooseTheDefaults) {
  struct Case {
    const char* name;
    bool ftmre_rh, ftmra, low_power_50mhz;
    unsecure_support_type method;
    low_power_mode_debug_support_type low_power;
  };
  const Case cases[] = {
      {"kvs08re16vlc", true, false, false, unsecure_Norvid_FTMRE_RH, kvlp_Wendrel},
      {"Board with KVS24RE8", true, false, false, unsecure_Norvid_FTMRE_RH, kvlp_Wendrel},
      {"kvs12ra64", false, true, false, unsecure_Norvid_FTMRA, kvlp_Wendrel},
      {"KVL50M128LH", false, false, true, unsecure_Norvid_normal, kvlp_Wendrel_50MHz},
      {"kvl50m128", false, false, false, unsecure_Norvid_normal, kvlp_Wendrel},
      {"KVS08R", false, false, false, unsecure_Norvid_normal, kvlp_Wendrel},
      {"", false, false, false, unsecure_Norvid_normal, kvlp_Wendrel},
  };
  // The three lookups below search these lists, so they must be installed before the first name is
  // tried.
  install_cortex_m_device_name_lists();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_ftmre_rh_device(c.name), c.ftmre_rh);
    EXPECT_EQ(is_ftmra_device(c.name), c.ftmra);
    EXPECT_EQ(is_50mhz_low_power_device(c.name), c.low_power_50mhz);
    set_selected_device_name(c.name);
    // Takes the name from the selected device and overwrites both settings, so the name is set
    // first and nothing of the previous row remains.
    arm_set_default_device_settings();
    EXPECT_EQ(arm_device_settings().unsecure_support, c.method);
    EXPECT_EQ(arm_device_settings().low_power_support, c.low_power);
  }
}

}  // namespace
}  // namespace kv::testing
