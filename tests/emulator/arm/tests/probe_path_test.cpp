// The emulated USB probe in front of the emulated target: what the probe
// does not answer itself reaches the target through the adapter.
#include <gtest/gtest.h>

#include "kvemu/arm/probe_shift_adapter.h"
#include "kvemu/arm/recording_target_device.h"
#include "kvemu/probe/probe_model.h"
#include "probe_bytes.h"

namespace kvemu::arm {
namespace {

using namespace testing;

TEST(ProbePath, DataRegisterAndTargetCommandsPassTheProbeToTheTarget) {
  auto device = std::make_shared<RecordingTargetDevice>();
  EmulatedTargetConfig config;
  config.device = device;
  EmulatedTarget target(config);
  kvemu::ProbeModel probe;
  probe.set_shift_engine(std::make_shared<ProbeShiftAdapter>(target));

  EXPECT_EQ(probe.handle_request(Bytes{7, 1, 0xF4}), (Bytes{0xEE}));
  EXPECT_TRUE(target.reset_asserted());
  EXPECT_EQ(probe.handle_request(Bytes{7, 1, 0xFC}), (Bytes{0xEE}));
  EXPECT_FALSE(target.reset_asserted());
  EXPECT_EQ(device->reset_line, (std::vector<bool>{true, false}));
  EXPECT_EQ(probe.observed().data_register, 0xFC);

  target.mem_ap().write(0x00, 0x23000012);
  const Bytes data{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(probe.handle_request(usb(block_write(0x20000000, data))), (Bytes{0xEE, 0x00, 0x00}));
  const auto read = probe.handle_request(usb(block_read(0x20000000, 8)));
  ASSERT_TRUE(read);
  EXPECT_EQ(decode_block_read(Bytes(read->begin() + 1, read->end()), 0x20000000, 4), data);
  EXPECT_EQ(probe.handle_request(Bytes{7, 0x1E, 0}), (Bytes{0xEE, 0x00}));

  // The probe's own commands stay with the probe; shift packets still reach the engine.
  EXPECT_EQ(probe.handle_request(Bytes{7, 0}), (Bytes{0xEE, 0x00, 0x78}));
  EXPECT_EQ(probe.handle_request(Bytes{7, 18}), (Bytes{0xEE}));
  EXPECT_EQ(target.engine().swd_connects(), 1u);
  EXPECT_FALSE(probe.handle_request(Bytes{7, 0x55}));
  EXPECT_EQ(probe.observed().unknown_commands, 1);
  std::vector<std::uint8_t> subs;
  for (const auto& c : target.probe_commands()) subs.push_back(c.sub_command);
  EXPECT_EQ(subs, (std::vector<std::uint8_t>{1, 1, 0x19, 0x17, 0x1E, 18, 0x55}));
}

}  // namespace
}  // namespace kvemu::arm
