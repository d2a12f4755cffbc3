// The emulated target's BDC command set: what each command needs and does.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kvemu/bdm/bdm_target.h"

namespace kvemu::bdm {
namespace {

using Bytes = std::vector<std::uint8_t>;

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
  EXPECT_EQ(target.read(0x1235), 0x42);
  EXPECT_EQ(target.breakpoint(), 0xABCD);
}

TEST(BdmTargetTest, BackgroundNeedsTheBdcEnabled) {
  BdmTarget target;
  ASSERT_TRUE(target.execute(Bytes{kWriteControl, 0x00}));
  ASSERT_TRUE(target.execute(Bytes{kGo}));
  EXPECT_FALSE(target.in_background());
  ASSERT_TRUE(target.execute(Bytes{kBackground}));
  EXPECT_FALSE(target.in_background()) << "ENBDM is clear";
  ASSERT_TRUE(target.execute(Bytes{kWriteControl, kBdcEnable}));
  ASSERT_TRUE(target.execute(Bytes{kBackground}));
  EXPECT_TRUE(target.in_background());
}

}  // namespace
}  // namespace kvemu::bdm
