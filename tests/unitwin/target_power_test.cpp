// Target power through the stand-alone programmer: the export's sequence,
// the delays on the fake clock, the refusals elsewhere and the power-off
// when the library unloads.
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/paradrv.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/target_power.h"
#include "probeport.h"
#include "probeport_library.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

// Keeps only the bytes sent, in their order, so that a whole sequence can be compared at once.
std::vector<Bytes> packets_of(const std::vector<ProgrammerCableTest::Exchange>& exchanges) {
  std::vector<Bytes> packets;
  for (const auto& e : exchanges) packets.push_back(e.packet);
  return packets;
}

TEST_F(ProgrammerCableTest, PowerOnHoldsTheBackgroundLineLowThroughThePowerUp) {
  set_interface_revision({4, 17});
  // The second argument asks for power-off on unload, the third picks the power code (3 becomes
  // 128, 5 becomes 255), and the last two are the power-down and power-up delays in milliseconds.
  set_halberdtorvex_power_options_during_reset(1, 0, 3, 400, 1500);
  kv::testing::CapturingLogSink log;
  const std::int64_t before = sandbox.clock.now();
  halberdtorvex_turn_power_on(1);
  // Low line, power, released line: the order is the point, since the line has to be low before
  // the target gets its supply. The argument 1 of the call asks for this.
  EXPECT_EQ(packets_of(take_exchanges()), (std::vector<Bytes>{{7, 7, 0}, {7, 35, 128}, {7, 7, 255}}));
  EXPECT_EQ(probe.observed().target_power, 128);
  EXPECT_GE(sandbox.clock.now() - before, 1'520'000) << "the power-up delay and the two line waits";
  EXPECT_TRUE(logged(log.lines(), "Powering up the target ... "));
  EXPECT_TRUE(logged(log.lines(), "Done."));

  halberdtorvex_turn_power_on(0);
  EXPECT_EQ(packets_of(take_exchanges()), (std::vector<Bytes>{{7, 7, 255}})) << "the same code is on already";

  const std::int64_t off_at = sandbox.clock.now();
  halberdtorvex_turn_power_off();
  EXPECT_EQ(packets_of(take_exchanges()), (std::vector<Bytes>{{7, 34}}));
  EXPECT_FALSE(probe.observed().target_power);
  // 400 ms of power-down delay plus the fixed 250 ms.
  EXPECT_GE(sandbox.clock.now() - off_at, 650'000) << "the power-down delay and 250 ms";
  EXPECT_EQ(check_cable_error(), 0);
}

TEST_F(UsbCableTest, OnlyTheProgrammerIsPoweredByTheExportsAndOtherHardwareRefusesThePower) {
  // The exports return silently on other hardware, whereas the inner functions called below are
  // the ones that log error 15002. The log is therefore captured only after the exports.
  halberdtorvex_turn_power_on(1);
  halberdtorvex_turn_power_off();
  EXPECT_TRUE(take_packets().empty());
  kv::testing::CapturingLogSink log;
  poweruptarget(255);
  power_down_target();
  EXPECT_TRUE(take_packets().empty());
  EXPECT_TRUE(logged(log.lines(), "Error 15002: poweruptarget not implemented"));
}

TEST_F(ProgrammerCableTest, NothingIsPoweredWhileTheLinkIsFailed) {
  // With the counter at 0 the link counts as failed, and both exports must stop before they send a
  // packet.
  set_HS_ERROR(0);
  halberdtorvex_turn_power_on(1);
  halberdtorvex_turn_power_off();
  EXPECT_TRUE(take_exchanges().empty());
}

TEST_F(ProgrammerCableTest, UnloadingPowersTheTargetOffOnlyWhenTheOptionsAskForIt) {
  set_halberdtorvex_power_options_during_reset(1, 0, 5, 0, 0);
  halberdtorvex_turn_power_on(0);
  // Discards the power-on packets, so that what is taken after the unload comes from the unload
  // alone.
  take_exchanges();
  kv::testing::CapturingLogSink log;
  unload_probeport();
  EXPECT_TRUE(take_exchanges().empty());
  EXPECT_TRUE(logged(log.lines(), "UNLOAD_PORT_DRIVER"));
  // 255 is the code of option 5, so the target still has the power it was given before the unload.
  EXPECT_EQ(probe.observed().target_power, 255);
}

TEST_F(ProgrammerCableTest, UnloadingWithPowerOffOnExitSwitchesTheTargetOff) {
  set_halberdtorvex_power_options_during_reset(1, 1, 5, 0, 0);
  halberdtorvex_turn_power_on(0);
  take_exchanges();
  unload_probeport();
  // The power-off needs a working link, so it has to go out before the unload closes the port,
  // which the last check confirms.
  EXPECT_EQ(packets_of(take_exchanges()), (std::vector<Bytes>{{7, 34}}));
  EXPECT_FALSE(probe.observed().target_power);
  EXPECT_FALSE(kv::transport::port_is_open());
}

}  // namespace
}  // namespace unitwintest
