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
  for (const Case& c : {Case{"Kvtest_K4_M4dev", true}, Case{"KVM4", false}, Case{"Kvtest_K4_absent", false},
                        Case{"Kvtest_.._M4dev", false}}) {
    kv::arm::arm_device_settings().mdm_exists = false;
    kv::prog::session_start().apply_device_settings(c.device);
    const kv::arm::armDeviceSettingsType& device = kv::arm::arm_device_settings();
    EXPECT_EQ(device.mdm_exists, c.read) << c.device;
    EXPECT_EQ(device.soft_reset == kv::arm::soft_reset_atmel, c.read) << c.device;
    EXPECT_EQ(device.low_power_support, kv::arm::kvlp_unsupported) << c.device << ": never read here";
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
