// The background-debug command exports against the emulated target: on the
// parallel cable (bare BDC commands) and on the USB probe (probe scripts).
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "kv/testing/capture_log.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "probeport.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

// Reads the emulated memory without the library, so it can judge both reads and writes. The first
// byte ends up on top: 0xA1, 0xB2, 0xC3, 0xD4 give 0xA1B2C3D4.
std::uint32_t long_at(const kvemu::bdm::BdmTarget& target, std::uint16_t address) {
  std::uint32_t value = 0;
  for (std::uint16_t i = 0; i < 4; ++i)
    value = value << 8 | target.read(static_cast<std::uint16_t>(address + i));
  return value;
}

// The same checks through either link: memory, breakpoint and registers.
void exercise_target(kvemu::bdm::BdmTarget& target) {
  EXPECT_EQ(read_data_long(0xFFFC), long_at(target, 0xFFFC)) << "the reset vector, most significant first";
  write_data_long(0x1000, 0xA1B2C3D4);
  EXPECT_EQ(long_at(target, 0x1000), 0xA1B2C3D4u);
  EXPECT_EQ(read_data_long(0x1000), 0xA1B2C3D4u);
  // Shorter reads into the same four bytes check the byte order: 0x1002 holds 0xC3 0xD4, and
  // 0x1001 holds 0xB2.
  EXPECT_EQ(read_data_word(0x1002), 0xC3D4);
  EXPECT_EQ(read_data_byte(0x1001), 0xB2);
  write_data_word(0x2000, 0x1234);
  // Only the low byte, 0x56, may go out. A 0x01 written along with it would spoil the neighbouring
  // bytes.
  write_data_byte(0x2002, 0x0156);
  // The shift drops the byte at 0x2003, which this test did not write.
  EXPECT_EQ(long_at(target, 0x2000) >> 8, 0x123456u);

  const std::uint8_t block[] = {9, 8, 7};
  // Both the address and the length are odd, so a transfer that worked in words alone would fail
  // here.
  put_data_byte_block(0x3001, 3, block);
  std::uint8_t back[3] = {};
  get_data_byte_block(0x3001, 3, back);
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 3), (std::vector<std::uint8_t>{9, 8, 7}));

  write_breakpoint(0xC123);
  EXPECT_EQ(target.breakpoint(), 0xC123);
  EXPECT_EQ(read_breakpoint(), 0xC123);

  std::uint16_t pc = 0xC123, sp = 0x01F0;
  std::uint8_t h = 0x12, x = 0x34, a = 0x56, ccr = 0x0B;
  put_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
  EXPECT_EQ(target.registers().pc, 0xC123);
  EXPECT_EQ(target.registers().sp, 0x01F0);
  EXPECT_EQ(target.registers().hx, 0x1234);
  EXPECT_EQ(target.registers().a, 0x56);
  // The call writes back through the pointer: 0x0B with bits 5 and 6 set is 0x6B. In the read
  // below, 0x81 becomes 0xE1 in the same way.
  EXPECT_EQ(ccr, 0x6B) << "bits 5 and 6 always read 1";
  // The order is A, CCR, HX, PC, SP. The values differ from those put above, so leftovers in the
  // caller's variables cannot pass.
  target.registers() = {0x9A, 0x81, 0xBEEF, 0x8000, 0x00FF};
  get_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
  EXPECT_EQ(pc, 0x8000);
  EXPECT_EQ(sp, 0x00FF);
  EXPECT_EQ(h, 0xBE);
  EXPECT_EQ(x, 0xEF);
  EXPECT_EQ(a, 0x9A);
  EXPECT_EQ(ccr, 0xE1);

  EXPECT_EQ(read_status(), target.status());
  EXPECT_EQ(test_for_freeze(), 1);
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
}

TEST_F(RevBCableTest, TheCommandsReachTheTargetAsBareBdcCommands) {
  exercise_target(target);
  // The bare command carries the byte as given, 0xC0; the script for the USB probe below carries
  // 0xC1 for the same call.
  write_control(0xC0);
  EXPECT_EQ(target.commands().back(), (std::vector<std::uint8_t>{0xC4, 0xC0}));
}

TEST_F(UsbCableTest, TheCommandsReachTheTargetAsProbeScripts) {
  exercise_target(target);
  take_packets();
  read_data_byte(0x1234);
  write_control(0xC0);
  read_status();
  // In a script a 0 stands before each address byte, so 0x1234 goes out as 0, 0x12, 0, 0x34. One
  // status read sends the 0xE4 command twice.
  EXPECT_EQ(take_packets(), (std::vector<Bytes>{{7, 29, 0, 0xE0, 0, 0x12, 0, 0x34, 7, 0, 0xFF},
                                                {7, 29, 0, 0xC4, 0, 0xC1},
                                                {7, 29, 0, 0xE4, 7, 0, 0, 0xE4, 7, 0}}));
}

TEST_F(UsbCableTest, RunControlMeasuresTheClockAgainOnlyWithTheResynchroniseOption) {
  set_interface_revision({4, 17});
  single_step();
  EXPECT_EQ(target.steps(), 1);
  const std::vector<Bytes> packets = take_packets();
  // An ASSERT, because the lines below index the first three packets.
  ASSERT_GE(packets.size(), 3u);
  EXPECT_EQ(packets[0], (Bytes{7, 29, 0, 0x10}));
  // 10 x 8000 / 3 is 26666 with the fraction dropped, which is 0x682A, sent high byte first.
  EXPECT_EQ(packets[1], (Bytes{7, 1, 0x68, 0x2A})) << "SYNC with 10 x 8000 / 3";
  EXPECT_EQ(packets[2][1], 0) << "then the speed";
  // With the first option set, resume() must send its command alone, with no SYNC and no speed
  // packet behind it.
  set_protocol_options(1, 0, 0, 0, 10);
  resume();
  EXPECT_FALSE(target.in_background());
  EXPECT_EQ(take_packets(), (std::vector<Bytes>{{7, 29, 0, 0x08}}));
  EXPECT_EQ(test_for_freeze(), 0);
}

TEST_F(RevBCableTest, AFailedCommandAnswersZeroAndLeavesTheLinkFailed) {
  cable.set_stuck(true);
  EXPECT_EQ(read_data_long(0x1000), 0u);
  EXPECT_EQ(check_cable_error(), 1);
  EXPECT_EQ(read_status(), 0);
  // A write on a failed link returns quietly, and the error must still stand afterwards.
  write_data_byte(0x1000, 1);
  EXPECT_EQ(check_cable_error(), 1);
}

TEST_F(UsbCableTest, AScriptTheProbeDoesNotAnswerFailsTheLinkAndTheValueIsZero) {
  // One lost reply is enough: the value is 0 and the link stays failed, even though the probe
  // would answer the next request.
  device->ignore_requests(1);
  EXPECT_EQ(read_data_byte(0x1000), 0);
  EXPECT_EQ(check_cable_error(), 1);
}

TEST_F(UsbCableTest, NullBuffersAndPointersSendNothing) {
  put_data_byte_block(0x1000, 4, nullptr);
  get_data_byte_block(0x1000, 4, nullptr);
  std::uint16_t pc = 0;
  std::uint8_t b = 0;
  // A single null pointer among the six refuses the whole call. Nothing is sent for the valid
  // ones, and the link is not marked as failed.
  get_cpu_values(&pc, nullptr, &b, &b, &b, &b);
  put_cpu_values(&pc, &pc, &b, &b, &b, nullptr);
  EXPECT_TRUE(take_packets().empty());
  EXPECT_EQ(check_cable_error(), 0);
}

TEST_F(UsbCableTest, TheSupplyReadingAndTheBackgroundLineFollowTheFirmwareRevision) {
  EXPECT_EQ(read_voltage(), 0xA8);
  set_interface_revision({5, 0});
  // 0xA8 is 168, doubled 336, which does not fit a byte and becomes 255. The 0x40 below stays in
  // range and gives 0x80.
  EXPECT_EQ(read_voltage(), 255) << "doubled, capped";
  probe.config().supply_reading = 0x40;
  EXPECT_EQ(read_voltage(), 0x80);

  set_interface_revision({4, 17});
  drive_bgnd_low();
  EXPECT_EQ(probe.observed().background_line_low, true);
  drive_bgnd_tristate();
  EXPECT_EQ(probe.observed().background_line_low, false);

  set_interface_revision({3, 29});
  probe.memory().write_word(254, 0xFFFF);
  take_packets();
  drive_bgnd_low();
  // The older firmware has no command for the line, so the word at 254 is read, changed and
  // written back. Lowering the line clears bit 4 of the first byte, 0xFF to 0xEF, and leaves the
  // others; releasing it sets the bit again.
  EXPECT_EQ(take_packets(), (std::vector<Bytes>{{4, 0, 254, 2}, {2, 0, 254, 0xEF, 0xFF}}));
  drive_bgnd_tristate();
  EXPECT_EQ(probe.memory().read(254), 0xFF);
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
}

TEST_F(ProgrammerCableTest, TheProgrammerHasNoSupplyReadingAndNoCableWords) {
  // Has to exist before the calls, since it captures what they log. The log is the sole sign of
  // the refusal besides the 255.
  kv::testing::CapturingLogSink log;
  EXPECT_EQ(read_voltage(), 255);
  EXPECT_TRUE(logged(log.lines(), "Not supported for Halberd."));
  drive_bgnd_low();
  EXPECT_TRUE(logged(log.lines(), ") - ERROR UNSUPPORTED!!!!!!!!!!!!!!!!!!!!!!!!!!"));
  EXPECT_TRUE(take_exchanges().empty());
}

TEST_F(UsbCableTest, AnAddressAboveTheTargetSpaceFailsTheCallAndSendsNothing) {
  EXPECT_EQ(read_data_byte(0x10000), 0);
  EXPECT_EQ(check_cable_error(), 1);
  EXPECT_TRUE(take_packets().empty()) << "0x10000 must not read 0x0000";
}

TEST_F(UsbCableTest, ARangeReachingAboveTheTargetSpaceIsRefusedWhole) {
  const std::uint8_t before = target.read(0xFFF0);
  const std::uint8_t bytes[32] = {};
  // 0xFFF0 + 32 is 0x10010. The first 16 bytes would fit, but the range is checked as a whole, so
  // not even these are written.
  put_data_byte_block(0xFFF0, 32, bytes);
  EXPECT_EQ(check_cable_error(), 1);
  EXPECT_TRUE(take_packets().empty());
  EXPECT_EQ(target.read(0xFFF0), before);
}

}  // namespace
}  // namespace unitwintest
