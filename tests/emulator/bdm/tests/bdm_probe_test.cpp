// The emulated probe's BDC scripts and target power: what a script must
// hold to be played, and what the probe answers.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kvemu/bdm/bdm_probe.h"

namespace kvemu::bdm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// In these scripts the pair 0, x sends byte x and the pair 7, 0 takes one reply byte, so a script
// is refused when it takes more than its command gave or sends too few operands.
TEST(BdmProbeTest, AScriptPlaysItsCommandsOnTheTargetAndAnswersTheBytesItTakes) {
  BdmTarget target;
  BdmProbe probe;
  target.write(0x1234, 0x5A);
  EXPECT_EQ(probe.answer(Bytes{7, 29, 0, kReadStatus, 7, 0}), std::nullopt) << "no target attached";
  probe.attach_target(target);
  struct Case {
    Bytes packet;
    std::optional<Bytes> reply;
  };
  // The cases share one target and run in order: the first must read 0x5A before the second
  // overwrites it with 0x77.
  const Case cases[] = {
      {{7, 29, 0, kReadByte, 0, 0x12, 0, 0x34, 7, 0, 0xFF}, Bytes{0x5A}},
      {{7, 29, 0, kWriteByte, 0, 0x12, 0, 0x34, 0, 0x77, 0xFF}, Bytes{}},
      {{7, 29, 0, kReadStatus, 7, 0, 0, kReadStatus, 7, 0}, Bytes{0xC0, 0xC0}},
      {{7, 29, 0, kReadBreakpoint, 7, 0, 7, 0}, Bytes{0, 0}},
      {{7, 29, 0, kReadStatus, 7, 0, 7, 0}, std::nullopt},   // a second byte the command never gave
      {{7, 29, 0, kReadByte, 0, 0x12, 7, 0}, std::nullopt},  // an operand short
      {{7, 29, 3, 0}, std::nullopt},                         // no such operation
      {{7, 29, 0}, std::nullopt},                            // a pair cut off
      {{7, 35, 128}, Bytes{}},
  };
  for (const Case& c : cases) EXPECT_EQ(probe.answer(c.packet), c.reply) << int(c.packet.size());
  EXPECT_EQ(target.read(0x1234), 0x77);
  EXPECT_EQ(probe.observed().target_power, 128);
  // The packet that removes power leaves the observed value empty, not 0.
  EXPECT_EQ(probe.answer(Bytes{7, 34}), Bytes{});
  EXPECT_FALSE(probe.observed().target_power);
}

// The clock select bit set midway stays set, so the later cases are timed by the first of the two
// clocks.
TEST(BdmProbeTest, SyncAnswersTheTargetsPulseInTheFormOfTheFirmware) {
  BdmTarget target;
  target.set_clocks(8'000'000, 32'000);
  BdmProbe probe;
  probe.attach_target(target);
  // 128 cycles of 32 kHz are 4 ms: 96,000 ticks of 24 MHz from 0x0100 wrap the timer once.
  EXPECT_EQ(probe.answer(Bytes{7, 1, 0x68, 0x2A}),
            (Bytes{0x01, 0x6E, 0x36, 0x00, 0x01, 0x00, 0x78, 0x00, 0x01, 0x00}));
  // Checked before the next request, which would append another time.
  EXPECT_EQ(probe.observed().sync_times, (std::vector<std::uint16_t>{0x682A}));
  // Moves the BDC from 32 kHz to 8 MHz: 128 cycles take 16 us, and 384 ticks added to 0x0100 give
  // 0x0280 with no wrap.
  target.execute(Bytes{kWriteControl, kBdcEnable | kBdcClockSelect});
  EXPECT_EQ(probe.answer(Bytes{7, 1, 0, 10}),
            (Bytes{0x01, 0x6E, 0x36, 0x00, 0x01, 0x00, 0x02, 0x80, 0x00, 0x00}))
      << "8 MHz: 384 ticks";
  // With no clock the end count equals the start count, so only the final 0xFFFF tells that there
  // was no pulse.
  target.set_clocks(0, 0);
  EXPECT_EQ(probe.answer(Bytes{7, 1, 0, 10}),
            (Bytes{0x01, 0x6E, 0x36, 0x00, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xFF}))
      << "no pulse";
  // The highest version that still gets the short reply. At 4 MHz the exact count is 51.2, rounded
  // to 51.
  probe.config().interface_version = "3.29";
  target.set_clocks(4'000'000, 0);
  EXPECT_EQ(probe.answer(Bytes{7, 1, 0, 10}), (Bytes{0, 51})) << "32 us in 1.6 MHz ticks";
}

TEST(BdmProbeTest, SpeedAndBlockCommandsReachTheTargetAndLeaveHxAsItWas) {
  BdmTarget target;
  BdmProbe probe;
  probe.attach_target(target);
  EXPECT_EQ(probe.answer(Bytes{7, 0, 0x00, 0x0C, 0x00, 0x1F, 0x40, 0x01, 0x02}), (Bytes{0x00, 0x0C}));
  // Must stop the test on failure, since the next lines dereference the value.
  ASSERT_TRUE(probe.observed().speed);
  EXPECT_EQ(probe.observed().speed->io_delay, 12);
  EXPECT_EQ(probe.observed().speed->khz, 8000u);
  EXPECT_EQ(probe.observed().speed->divider, 0x010002u);

  // A value far from the block, so an HX left behind by a transfer would show.
  target.registers().hx = 0xBEEF;
  // HX starts at 0x0FFF and moves on first, so the three bytes land at 0x1000 to 0x1002.
  EXPECT_EQ(probe.answer(Bytes{7, 4, 0x0F, 0xFF, 1, 2, 3}), Bytes{});
  EXPECT_EQ(target.read(0x1000), 1);
  EXPECT_EQ(target.read(0x1002), 3);
  // The fourth byte was never written and still holds the fill pattern of 0x1003: (0x03 ^ 0x10) +
  // 1 = 0x14.
  EXPECT_EQ(probe.answer(Bytes{7, 5, 0x0F, 0xFF, 0, 4}), (Bytes{1, 2, 3, 0x14}));
  EXPECT_EQ(target.registers().hx, 0xBEEF);
  EXPECT_EQ(probe.answer(Bytes{7, 5, 0x0F, 0xFF, 0}), std::nullopt) << "a count byte missing";
  // Leaves active background, so the probe's first step, reading HX, is already refused.
  target.execute(Bytes{kGo});
  EXPECT_EQ(probe.answer(Bytes{7, 4, 0x0F, 0xFF, 1}), std::nullopt) << "HX needs active background";
}

}  // namespace
}  // namespace kvemu::bdm
