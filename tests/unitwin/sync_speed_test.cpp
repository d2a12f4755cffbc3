// The BDC clock measurement and the speed command: the arithmetic of the
// replies and of the timing values, and the measurement of the emulated
// target's clock through the USB probe, the programmer and the cable.
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "kv/testing/capture_log.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/io_delay.h"
#include "kv/unitwin/sync_and_speed.h"
#include "probeport.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

TEST(SyncArithmeticTest, TheTimedReplyGivesTheClockOver127AndAHalfCycles) {
  struct Case {
    TimedSyncReply reply;
    std::uint32_t hz;
  };
  // The clock is the timer rate times 127.5 divided by the ticks, rounded down: 0x0900 - 0x0100 is
  // 2048 ticks, and 3,060,000,000 / 2048 gives 1,494,140. In the overflow word bit 15 adds one
  // wrap of 65536 ticks and the high byte's other bits add their number, so 0x0300 means 3 * 65536
  // + 2048 = 198656.
  const Case cases[] = {
      {{24'000'000, 0x0100, 0x0900, 0}, 1'494'140},
      {{24'000'000, 0x0100, 0x0900, 0x8000}, 45'276},     // one wrap: 67584 ticks
      {{24'000'000, 0x0100, 0x0900, 0x0300}, 15'403},     // three wraps: 198656 ticks
      {{24'000'000, 0x0100, 0x0900, 0x8100}, 22'986},     // bit 15 and one more wrap
      {{24'000'000, 0x0900, 0x0100, 0}, 3'060'000'000u},  // an end before the start counts 1 tick
      {{24'000'000, 0x0100, 0x0900, 0xFFFF}, 0},          // no pulse
  };
  for (const Case& c : cases) EXPECT_EQ(bdc_clock_of(c.reply), c.hz) << c.reply.overflow;
  // The old count runs at 1.6 MHz: 1,600,000 * 127.5 / 51 is exactly 4 MHz. A count of 0 is taken
  // as 1, which avoids a division by zero.
  EXPECT_EQ(bdc_clock_of_old_count(51), 4'000'000u);
  EXPECT_EQ(bdc_clock_of_old_count(0), bdc_clock_of_old_count(1));
  // A frequency out of range becomes 0, the value for no result. Both 1000 and 100,000,000 still
  // belong to the range.
  EXPECT_EQ(in_sync_range(900), 0u);
  EXPECT_EQ(in_sync_range(1000), 1000u);
  EXPECT_EQ(in_sync_range(100'000'000), 100'000'000u);
  EXPECT_EQ(in_sync_range(100'000'001), 0u);
}

struct TimingCase {
  std::uint32_t hz;
  IoTiming timing;
};

void expect_timings(const std::vector<TimingCase>& cases) {
  for (const TimingCase& c : cases) {
    const IoTiming t = compute_io_delay(c.hz);
    EXPECT_EQ(t.io_delay, c.timing.io_delay) << c.hz;
    EXPECT_EQ(t.io_fpga, c.timing.io_fpga) << c.hz;
    EXPECT_EQ(t.io_freq_khz, c.timing.io_freq_khz) << c.hz;
  }
}

TEST_F(RevBCableTest, TimingValuesComeFromA100MHzBase) {
  kv::testing::CapturingLogSink log;
  // The count sent is the nearest divisor less one: 8 MHz takes 13 and gives 12, 4 MHz takes 25
  // and gives 24. The kHz value follows the requested clock, not the divided one. No clock at all
  // gives the smallest count 2, a divisor of 3 and so 33,333 kHz. At 1000 Hz the divisor is
  // 100,000, and 99,999 fits only the wider field.
  expect_timings({
      {8'000'000, {12, 12, 8000}},  // 100e6 / 12 is 333,333 off, 100e6 / 13 only 307,693
      {4'000'000, {24, 24, 4000}},  // 100e6 / 25 is exact
      {0, {2, 2, 33'333}},
      {1000, {0xFFFF, 99'999, 1}},  // the 16-bit count is held, not wrapped
  });
  EXPECT_TRUE(
      logged(log.lines(), "DETECTED FREQ OF 8000000hz   -->  IO=$000C IO_FPGA=$000C IO_FREQ_KHZ=8000"));
}

TEST_F(UsbCableTest, TimingValuesOfTheUsbDriverKitProbeComeFromA120MHzBase) {
  // 120 MHz / 3 is 40,000 kHz, and 120 MHz / 15 is exactly 8 MHz, hence the count 14.
  expect_timings({{0, {2, 2, 40'000}}, {8'000'000, {14, 14, 8000}}});
}

TEST_F(UsbCableTest, TheMeasuredSpeedFollowsTheTargetsBdcClock) {
  set_interface_revision({4, 17});
  struct Case {
    std::uint8_t control;  // CLKSW picks the bus clock
    std::uint32_t bus_hz, alternate_hz;
  };
  const Case cases[] = {
      {0x80, 8'000'000, 4'000'000}, {0x88, 8'000'000, 4'000'000}, {0x88, 20'000'000, 0}, {0x80, 0, 32'768}};
  for (const Case& c : cases) {
    target.set_clocks(c.bus_hz, c.alternate_hz);
    write_control(c.control);
    const std::uint32_t clock = target.bdc_clock_hz();
    const std::uint32_t measured = kv::unitwin::read_bdc_frequency(10);
    EXPECT_NEAR(measured, clock, clock / 100.0) << clock;
    EXPECT_EQ(do_sync_and_set_io_delay_cnt(10), 1) << clock;
    ASSERT_TRUE(probe.observed().speed) << clock;
    // Worked out from the measured clock, not the true one, because an error within the allowed
    // one percent can already change the divisor.
    const IoTiming expected = compute_io_delay(measured);
    EXPECT_EQ(probe.observed().speed->io_delay, expected.io_delay) << clock;
    EXPECT_EQ(probe.observed().speed->khz, expected.io_freq_khz) << clock;
    EXPECT_EQ(read_communication_speed(), expected.io_delay) << clock;
  }
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
}

TEST_F(UsbCableTest, TheSyncArgumentSetsThePulseAndTheTimeOutAndALargeOneIsHeld) {
  set_interface_revision({4, 17});
  struct Case {
    std::uint32_t argument;
    Bytes packet;
    int driver_timeout_ms;
  };
  // The pulse is the argument * 8000 / 3, rounded down and sent high byte first: 26666 is 0x682A.
  // The wait is 4 ms per unit but at least 50 ms, and the driver gets 100 ms on top. So 20 gives
  // 80 + 100 = 180, and the held 24 gives 96 + 100 = 196.
  const Case cases[] = {
      {10, {7, 1, 0x68, 0x2A}, 150},  // 26666, 50 ms
      {20, {7, 1, 0xD0, 0x55}, 180},  // 53333, 80 ms
      {0, {7, 1, 0x0A, 0x6A}, 150},   // counts as 1: 2666
      {30, {7, 1, 0xFA, 0x00}, 196},  // held at 24: 64000, not 80000 cut to 14464
  };
  for (const Case& c : cases) {
    // Drops the time-outs recorded so far, so that front() below belongs to this case's call.
    take_reply_read_timeouts();
    EXPECT_NE(SEND_SYNC_COMMAND(c.argument), 0u) << c.argument;
    EXPECT_EQ(take_packets(), (std::vector<Bytes>{c.packet})) << c.argument;
    EXPECT_EQ(take_reply_read_timeouts().front(), c.driver_timeout_ms) << c.argument;
  }
}

TEST_F(UsbCableTest, ATargetWithoutAClockGivesNoFrequencyAfterOneMoreTry) {
  set_interface_revision({4, 17});
  target.set_clocks(0, 0);
  kv::testing::CapturingLogSink log;
  const std::int64_t before = sandbox.clock.now();
  EXPECT_EQ(do_sync_and_set_io_delay_cnt(10), 0);
  EXPECT_GE(sandbox.clock.now() - before, 10'000) << "a 10 ms pause before the second try";
  EXPECT_EQ(take_packets(), (std::vector<Bytes>{{7, 1, 0x68, 0x2A}, {7, 1, 0x68, 0x2A}})) << "no speed sent";
  EXPECT_TRUE(logged(log.lines(), "ERROR READING SYNC!!!!! Preliminary RESULT=0"));
  EXPECT_FALSE(sync_ok());
  EXPECT_EQ(check_cable_error(), 0) << "a missing pulse is no link failure";
}

// Unlike a missing pulse, which leaves the link good, a reply that is cut short counts as a cable
// error.
TEST_F(UsbCableTest, AShortSyncReplyFailsTheCall) {
  set_interface_revision({4, 17});
  usb_side->cut_replies(1);
  EXPECT_EQ(do_sync_and_set_io_delay_cnt(10), 0);
  EXPECT_EQ(check_cable_error(), 1);
  EXPECT_FALSE(probe.observed().speed) << "no speed from a broken measurement";
}

TEST_F(UsbCableTest, SpeedCommandSendsTheTimingBytesAndNeedsFirmware3) {
  kv::testing::CapturingLogSink log;
  EXPECT_EQ(set_speed_no_reset(), 0) << "no firmware revision known";
  EXPECT_TRUE(logged(log.lines(), "Cable version does not support this function - exiting!"));
  EXPECT_TRUE(take_packets().empty());
  set_interface_revision({3, 0});
  set_io_delay_count(0x1234);
  EXPECT_EQ(set_speed_no_reset(), 1);
  const auto packets = take_packets();
  ASSERT_EQ(packets.size(), 1u);
  // Only the head is compared: 7, 0 and the delay count with its high byte first. Bytes after it
  // are left open.
  EXPECT_EQ(Bytes(packets[0].begin(), packets[0].begin() + 4), (Bytes{7, 0, 0x12, 0x34}));
}

TEST_F(ProgrammerCableTest, TheProgrammerTakesTheSyncArgumentItself) {
  set_interface_revision({4, 17});
  EXPECT_NEAR(kv::unitwin::read_bdc_frequency(10), 4'000'000, 20'000);
  const auto exchanges = take_exchanges();
  ASSERT_FALSE(exchanges.empty());
  // The USB probe would get 26666 for the same argument; here the plain 10 is sent. Only the first
  // exchange is checked, as others may follow it.
  EXPECT_EQ(exchanges[0].packet, (Bytes{7, 1, 0, 10}));
}

TEST_F(RevBCableTest, TheOlderFirmwareAnswersOneCountThroughTheCable) {
  kvemu::bdm::BdmProbe firmware({.interface_version = "3.29"});
  firmware.attach_target(target);
  cable.attach_probe(firmware);
  // The revision set here must match the emulated firmware's 3.29, because it decides that the
  // reply is read as a single count and not as a timed one.
  set_interface_revision({3, 29});
  EXPECT_EQ(kv::unitwin::read_bdc_frequency(10), 4'000'000u) << "51 ticks of 1.6 MHz";
  EXPECT_EQ(firmware.observed().sync_times, (std::vector<std::uint16_t>{26666}));
}

}  // namespace
}  // namespace unitwintest
