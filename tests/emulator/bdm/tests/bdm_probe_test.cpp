// The emulated probe's BDC scripts and target power: what a script must
// hold to be played, and what the probe answers.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kvemu/bdm/bdm_probe.h"

namespace kvemu::bdm {
namespace {

using Bytes = std::vector<std::uint8_t>;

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
  EXPECT_EQ(probe.answer(Bytes{7, 34}), Bytes{});
  EXPECT_FALSE(probe.observed().target_power);
}

}  // namespace
}  // namespace kvemu::bdm
