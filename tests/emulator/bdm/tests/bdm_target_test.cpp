// The emulated target's BDC command set: what each command needs and does.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kvemu/bdm/bdm_target.h"

namespace kvemu::bdm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// All steps run on one target, so their order matters: a step may rely on the memory, HX or status
// left by those before it, and a new one can change later replies.
TEST(BdmTargetTest, CommandsActOnMemoryRegistersAndTheBdcRegisters) {
  struct Step {
    Bytes command;
    std::optional<Bytes> reply;
  };
  const Step steps[] = {
      {{kReadByte, 0x12, 0x34}, Bytes{0x27}},  // the fill pattern: (0x34 ^ 0x12) + 1
      {{kWriteByte, 0x12, 0x34, 0x99}, Bytes{}},
      {{kReadByteWithStatus, 0x12, 0x34}, Bytes{0xC0, 0x99}},
      {{kWriteHx, 0x12, 0x33}, Bytes{}},
      {{kReadNext}, Bytes{0x99}},  // HX moves on first
      {{kWriteNext, 0x42}, Bytes{}},
      {{kReadHx}, Bytes{0x12, 0x35}},
      {{kReadLast}, Bytes{0xC0, 0x42}},
      {{kWriteControl, 0xFF}, Bytes{}},
      {{kReadStatus}, Bytes{0xF8}},  // only ENBDM, BKPTEN, FTS and CLKSW are written
      {{kWriteBreakpoint, 0xAB, 0xCD}, Bytes{}},
      {{kReadBreakpoint}, Bytes{0xAB, 0xCD}},
      {{kGo}, Bytes{}},
      {{kReadPc}, std::nullopt},  // needs active background mode
      {{kBackground}, Bytes{}},
      {{kWritePc, 0xBE, 0xEF}, Bytes{}},
      {{kReadPc}, Bytes{0xBE, 0xEF}},
      {{kReadByte, 0x12}, std::nullopt},  // an operand missing
      {{0x77}, std::nullopt},             // no such command
  };
  BdmTarget target;
  for (const Step& step : steps)
    EXPECT_EQ(target.execute(step.command), step.reply) << ::testing::PrintToString(step.command);
  // The byte that kWriteNext stored: HX stood at 0x1234 after the read and moved to 0x1235 before
  // the write.
  EXPECT_EQ(target.read(0x1235), 0x42);
  EXPECT_EQ(target.breakpoint(), 0xABCD);
}

// Enabling the BDC and entering background are separate steps, and kBackground is answered whether
// or not it has any effect.
TEST(BdmTargetTest, BackgroundNeedsTheBdcEnabled) {
  BdmTarget target;
  // Clearing the enable bit does not end active background, which is why kGo is still accepted
  // next.
  ASSERT_TRUE(target.execute(Bytes{kWriteControl, 0x00}));
  ASSERT_TRUE(target.execute(Bytes{kGo}));
  EXPECT_FALSE(target.in_background());
  ASSERT_TRUE(target.execute(Bytes{kBackground}));
  EXPECT_FALSE(target.in_background()) << "ENBDM is clear";
  ASSERT_TRUE(target.execute(Bytes{kWriteControl, kBdcEnable}));
  ASSERT_TRUE(target.execute(Bytes{kBackground}));
  EXPECT_TRUE(target.in_background());
}

// Each way of resetting reaches the target only as the test set it; a reset
// ends in background only with the background line low (or by the register).
TEST(BdmTargetTest, ResetsFollowTheResponsesAndThePowerSwitch) {
  // Each case gets a fresh target; resets is the number expected after one pull of the reset line.
  struct Case {
    const char* name;
    ResetResponses responses;
    bool line_low;
    int resets;
    bool in_background;
  };
  const Case cases[] = {
      {"reset line, background line low", {}, true, 1, true},
      {"reset line, background line released", {}, false, 1, false},
      {"reset line ignored", {.reset_line = false}, true, 0, false},
      {"background pin ignored", {.background_pin = false}, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BdmTarget target;
    target.reset_responses() = c.responses;
    // A hung target answers nothing, so answering again shows that the reset arrived, and silence
    // shows that it was ignored.
    target.set_hung(true);
    // The reset vector, high byte first, which the PC must hold after a reset.
    target.write(0xFFFE, 0x80);
    target.write(0xFFFF, 0x10);
    target.pull_reset_line(c.line_low);
    EXPECT_EQ(target.resets(), c.resets);
    EXPECT_EQ(target.answers(), c.resets > 0) << "a reset ends the hang";
    // A new target starts in background, so where the reset was ignored in_background() alone
    // could still be true; asking answers() first rules that out.
    EXPECT_EQ(target.answers() && target.in_background(), c.in_background);
    if (c.resets > 0) {
      EXPECT_EQ(target.registers().pc, 0x8010);
    }
  }

  BdmTarget target;
  // Switching off causes no reset even with the background line low; the single one counted below
  // comes from switching on.
  target.switch_power(false, true);
  EXPECT_FALSE(target.powered());
  EXPECT_FALSE(target.execute(Bytes{kReadStatus}).has_value()) << "a target without power answers nothing";
  EXPECT_FALSE(target.sync_pulse_seconds().has_value());
  target.switch_power(true, true);
  EXPECT_TRUE(target.in_background());
  EXPECT_EQ(target.resets(), 1);

  // With this response off, the switch is ignored and the target keeps its state.
  target.reset_responses().power_switch = false;
  target.switch_power(false, true);
  EXPECT_TRUE(target.powered()) << "a target with its own supply stays on";

  // The write succeeds as an ordinary memory write, and the unchanged count shows that it did
  // nothing more.
  EXPECT_EQ(target.execute(Bytes{kWriteByte, 0x30, 0x01, 0x01}), Bytes{});
  EXPECT_EQ(target.resets(), 1) << "the register resets only devices that have it";
  target.reset_responses().background_write = true;
  // Leaves background first, so that being in background at the end can only come from the reset.
  // The background line plays no part in this one.
  EXPECT_TRUE(target.execute(Bytes{kGo}).has_value());
  EXPECT_EQ(target.execute(Bytes{kWriteByte, 0x30, 0x01, 0x01}), Bytes{});
  EXPECT_EQ(target.resets(), 2);
  EXPECT_TRUE(target.in_background());
}

}  // namespace
}  // namespace kvemu::bdm
