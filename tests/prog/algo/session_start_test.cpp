// The session's start as the assembly wires it: the selected device's
// description is read by the back end's reader below the support folder, and
// the cable is prepared through the back end, a silent probe ending the step
// with 45.
#include <gtest/gtest.h>

#include <string>

#include "algorithm_rig.h"
#include "kv/arm/arm_core_model.h"
#include "kv/command_exception.h"
#include "kv/prog/session_start.h"

namespace kvtest {
namespace {

class SessionStartWiring : public AlgorithmRig {};

TEST_F(SessionStartWiring, TheDevicesDescriptionIsReadOverTheArmDefaults) {
  support.write_file("supportFiles_ARM/Kvtest/K4/M4dev.DDF",
                     "[runControl]\nnumcores=1\nmdmExists=1\nsoftReset=3\nlowPower=1\n");
  struct Case {
    const char* device;
    bool read;
  };
  kv::arm::arm_set_default_device_settings();
  const kv::arm::armDeviceSettingsType defaults = kv::arm::arm_device_settings();
  ASSERT_NE(defaults.soft_reset, kv::arm::soft_reset_atmel);
  for (const Case& c : {Case{"Kvtest_K4_M4dev", true}, Case{"KVM4", false}, Case{"Kvtest_K4_absent", false},
                        Case{"Kvtest_.._M4dev", false}}) {
    kv::arm::arm_device_settings().soft_reset = kv::arm::soft_reset_unsupported;
    kv::prog::session_start().apply_device_settings(c.device);
    const kv::arm::armDeviceSettingsType& device = kv::arm::arm_device_settings();
    if (c.read) {
      EXPECT_EQ(device.soft_reset, kv::arm::soft_reset_atmel) << c.device;
      EXPECT_TRUE(device.mdm_exists) << c.device;
      EXPECT_EQ(device.low_power_support, kv::arm::kvlp_unsupported) << c.device << ": never read here";
    } else {
      EXPECT_EQ(device.soft_reset, defaults.soft_reset) << c.device << ": the ARM defaults";
      EXPECT_EQ(device.low_power_support, defaults.low_power_support) << c.device;
    }
  }
  EXPECT_TRUE(shown("Error - device name refused")) << "a name that climbs out of its folder is refused";
}

TEST_F(SessionStartWiring, PreparingTheCableOfASilentProbeEndsTheStepWith45) {
  kv::prog::session_start().prepare_cable();
  EXPECT_TRUE(kv::probe::hs_error_good());
  probe.unplug();
  EXPECT_THROW(kv::prog::session_start().prepare_cable(), kv::CommandException);
  EXPECT_EQ(kv::prog::programming_error_code(), 45);
}

}  // namespace
}  // namespace kvtest
