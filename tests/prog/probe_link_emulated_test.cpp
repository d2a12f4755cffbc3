// The programming library's probe link on the emulated USB probe: contact
// through the stand-in libusb, the shift frequencies applied on a load while
// the link is open, and a probe that stops answering ending the command
// that spoke to it with code 45.
#include <gtest/gtest.h>

#include "emulated_m4_probe.h"
#include "kv/arm/arm_core_model.h"
#include "kv/command_exception.h"
#include "kv/flashprog_api.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/prog/command_language.h"
#include "kv/prog/session_state.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"
#include "prog_fixture.h"
#include "transport_fixture.h"

extern "C" prog_execute_command_fn prog_execute_command;

namespace kvtest {
namespace {

class ProbeLinkOnProbe : public TransportTest {
 protected:
  ProbeLinkOnProbe() {
    kv::prog::set_interface_record(&record);
    kv::prog::reset_command_table();
    probe.plug(standin.registry());
  }
  ~ProbeLinkOnProbe() override { kv::prog::set_interface_record(nullptr); }

  void contact() {
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
    kv::probe::RESET_CABLE();
    ASSERT_TRUE(kv::probe::hs_error_good());
  }

  kv::testing::EmulatedM4Probe probe;
  vesk_data_struct record{};
  prog_test::RecordingHandlers handlers;
  kv::prog::ScopedCommandHandlers use{handlers};
};

TEST_F(ProbeLinkOnProbe, AProbeThatStopsAnsweringEndsTheCommandWith45) {
  contact();
  for (const std::string& line : sandbox.host.output())
    EXPECT_EQ(line.find("detected - Flash Version"), std::string::npos)
        << "this library names no probe at contact";
  handlers.on_run = [](std::uint16_t) { kv::probe::READ_CABLE_WORD(0x4058); };
  EXPECT_EQ(prog_execute_command("CM x.arp"), 0) << "the probe answers";
  probe.unplug();
  EXPECT_EQ(prog_execute_command("CM x.arp"), 45);
  EXPECT_EQ(kv::prog::programming_error_code(), 45);
  EXPECT_EQ(handlers.results.back(), 45);
}

// The contact's own reads check the handshake: a probe gone silent ends the
// step there, before the contact could report anything.
TEST_F(ProbeLinkOnProbe, AContactWithAProbeGoneSilentEndsTheStepWith45) {
  contact();
  probe.unplug();
  EXPECT_THROW(kv::probe::RESET_CABLE(), kv::CommandException);
  EXPECT_EQ(kv::prog::programming_error_code(), 45);
}

TEST_F(ProbeLinkOnProbe, ALoadOnAnOpenLinkAppliesTheDevicesChoiceOfFrequencies) {
  contact();
  sandbox.host.set_setting("STARTUP", "FREQ_NORMAL", "5");
  kv::transport::load_connection_settings();
  EXPECT_EQ(kv::transport::settings_pci_delays().NORMAL, 5);
  EXPECT_EQ(kv::transport::get_pci_delays(), kv::transport::saved_pci_delays())
      << "without doNotLowerShiftFrequencyOnReset the reset table is current";
  kv::arm::arm_device_settings().do_not_lower_shift_frequency_on_reset = true;
  kv::transport::load_connection_settings();
  kv::arm::arm_device_settings().do_not_lower_shift_frequency_on_reset = false;
  EXPECT_EQ(kv::transport::get_pci_delays(), kv::transport::settings_pci_delays());
}

}  // namespace
}  // namespace kvtest
