// Run control against the emulated target: running, stopping and stepping
// through the exports, the freeze wait, enabling the BDC with its clock
// source, and the check that a stopped target still answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "cable_fixture.h"
#include "kv/command_exception.h"
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/sync_and_speed.h"
#include "probeport.h"

namespace unitwintest {
namespace {

namespace ku = kv::unitwin;

// Shared by the USB probe and the programmer, so it may rely only on what both links do. It looks
// at the target object as well as at the return values, which catches an export that reports
// success without reaching the target.
void run_stop_and_step(kvemu::bdm::BdmTarget& target) {
  ku::set_interface_revision({4, 17});
  write_data_word(0x0100, 0x1234);
  EXPECT_EQ(read_data_word(0x0100), 0x1234);
  write_breakpoint(0xC100);
  EXPECT_EQ(read_breakpoint(), 0xC100);
  resume();
  EXPECT_FALSE(target.in_background());
  EXPECT_EQ(test_for_freeze(), 0);
  EXPECT_EQ(go_to_background(), 1);
  EXPECT_TRUE(target.in_background());
  EXPECT_EQ(test_for_freeze(), 1);
  single_step();
  EXPECT_EQ(target.steps(), 1);
  std::uint16_t pc = 0xC000, sp = 0x00F0;
  std::uint8_t h = 0, x = 0x80, a = 1, ccr = 0;
  put_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
  // The PC is changed behind the library's back. Reading 0xC002 and not the 0xC000 just put proves
  // that the values come from the target, while X must still be the 0x80 that was put.
  target.registers().pc = 0xC002;
  get_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
  EXPECT_EQ(pc, 0xC002);
  EXPECT_EQ(x, 0x80);
  EXPECT_EQ(check_cable_error(), 0);
  EXPECT_EQ(ku::sync_ok(), true);
}

TEST_F(UsbCableTest, TheTargetRunsStopsAndStepsThroughTheExports) { run_stop_and_step(target); }
TEST_F(ProgrammerCableTest, TheTargetRunsStopsAndStepsBehindTheProgrammer) { run_stop_and_step(target); }

int count_of(const std::vector<Bytes>& packets, const Bytes& wanted) {
  return static_cast<int>(std::count(packets.begin(), packets.end(), wanted));
}

TEST_F(UsbCableTest, TheFreezeWaitCountsAPollOfAnUnpoweredTarget26) {
  ku::set_interface_revision({4, 17});
  set_protocol_options(1, 0, 0, 0, 10);
  resume();
  struct Case {
    std::uint8_t supply_reading;
    int polls;
  };
  // The wait gives up once its count reaches 200. At the low reading seven polls make 182 and the
  // eighth 208, so it stops after 8; at 0xA8 a poll counts 1 and it takes 200.
  const Case cases[] = {{0x20, 8}, {0xA8, 200}};  // 0.63 V: 26, 52, ..., 208
  for (const Case& c : cases) {
    probe.config().supply_reading = c.supply_reading;
    // Throws away the packets sent so far, so the counts below belong to this wait alone.
    take_packets();
    EXPECT_FALSE(ku::WAIT_FOR_FREEZE());
    const std::vector<Bytes> packets = take_packets();
    EXPECT_EQ(count_of(packets, {7, 29, 0, 0xE4, 7, 0, 0, 0xE4, 7, 0}), c.polls) << int(c.supply_reading);
    EXPECT_EQ(count_of(packets, {7, 2}), c.polls) << int(c.supply_reading);
  }
  // Stops the target directly, without the library, so the wait has to learn of it by polling.
  target.execute(Bytes{kvemu::bdm::kBackground});
  EXPECT_TRUE(ku::WAIT_FOR_FREEZE());
}

TEST_F(UsbCableTest, EnablingTheBdcSelectsTheClockSourceAndMeasuresAgain) {
  ku::set_interface_revision({4, 17});
  // The two clocks differ by a factor of two, so the measured frequency tells which one the BDC
  // runs on.
  target.set_clocks(8'000'000, 4'000'000);
  // Clears the enable first; otherwise the status check below could pass on a bit left from the
  // opening.
  write_control(0x00);
  EXPECT_TRUE(ku::ENABLE_BDM_MODE());
  EXPECT_EQ(target.status() & 0x88, 0x88) << "the enable survives the clock-select write";
  EXPECT_NEAR(ku::last_measured_frequency(), 8'000'000, 80'000) << "measured on the bus clock";
  set_protocol_options(0, 1, 0, 0, 10);
  EXPECT_TRUE(ku::ENABLE_BDM_MODE());
  // With the second option set, bit 3 stays clear and just the enable, 0x80, remains. The
  // measurement must then follow to 4 MHz, within one percent.
  EXPECT_EQ(target.status() & 0x88, 0x80);
  EXPECT_NEAR(ku::last_measured_frequency(), 4'000'000, 40'000);
  target.set_clocks(0, 0);
  take_packets();
  EXPECT_FALSE(ku::ENABLE_BDM_MODE()) << "no clock, no enable";
  EXPECT_EQ(go_to_background(), 0);
  for (const Bytes& p : take_packets()) EXPECT_EQ(p[1], 1) << "only SYNC requests";
}

TEST_F(UsbCableTest, TheSyncCheckRestoresTheBreakpointAndTheHandshakeCheck) {
  write_breakpoint(0xC123);
  EXPECT_TRUE(ku::check_target_sync_while_stopped());
  EXPECT_EQ(target.breakpoint(), 0xC123);
  EXPECT_TRUE(ku::handshake_check_enabled());
  // One lost reply makes the check fail. It must still turn the handshake check back on, and the
  // link stays failed with a handshake value of 0.
  device->ignore_requests(1);
  EXPECT_FALSE(ku::check_target_sync_while_stopped());
  EXPECT_TRUE(ku::handshake_check_enabled());
  EXPECT_EQ(ku::HS_ERROR(), 0);
}

TEST_F(UsbCableTest, AWordReadOfAFailedScriptIsZeroNotTheWordBefore) {
  write_breakpoint(0xC123);
  EXPECT_EQ(ku::read_breakpoint(), 0xC123);
  // With the check off the failed read returns instead of throwing, which lets the value be seen.
  // The read before left 0xC123, so a stale buffer would show up as that and not as 0.
  ku::set_handshake_check_enabled(false);
  device->ignore_requests(1);
  EXPECT_EQ(ku::read_breakpoint(), 0);
  ku::set_handshake_check_enabled(true);
  EXPECT_THROW(ku::read_breakpoint(), kv::CommandException) << "the failed link ends the next command";
}

}  // namespace
}  // namespace unitwintest
