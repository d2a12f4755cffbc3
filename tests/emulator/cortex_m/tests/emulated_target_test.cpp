#include <gtest/gtest.h>

#include "core_fixture.h"
#include "kvemu/arm/emulated_target.h"

namespace kvemu::cortex_m::testing {
namespace {

constexpr std::uint8_t kCsw = 0x00, kTar = 0x04, kDrw = 0x0C, kBase = 0xF8;

// The core behind AP 0 answers MEM-AP transfers as a debugger makes them.
TEST(CoreBehindMemAp, BaseRegisterLeadsToTheRomTableAndTransfersReachTheCore) {
  auto core = std::make_shared<CortexMCore>(manual_config());
  arm::EmulatedTargetConfig config;
  config.mem_ap = mem_ap_config_for(core->config().type);
  config.bus = core;
  arm::EmulatedTarget target(config);
  arm::MemAp& ap = target.mem_ap();
  std::uint32_t value = 0;

  ASSERT_EQ(ap.read(kBase, value), arm::ApResult::ok);
  EXPECT_EQ(value, 0xE00FF003u);
  ap.write(kCsw, 0x23000002);
  ap.write(kTar, (value & ~0xFFFu) + 0xFF4);
  ap.read(kDrw, value);
  EXPECT_EQ(value, 0x10u);  // ROM table class

  // Load a vector table and a loop with auto-increment, then catch the reset vector.
  ap.write(kCsw, 0x23000012);
  ap.write(kTar, 0x0);
  for (std::uint32_t word : {kStackTop, kEntry | 1u, 0x30012000u /* movs r0,#0; adds r0,#1 */, 0x0000E7FDu}) {
    ap.write(kDrw, word);
  }
  EXPECT_EQ(ap.tar(), 0x10u);
  ap.write(kCsw, 0x23000002);
  for (auto [address, word] :
       {std::pair{kDhcsr, 0xA05F0003u}, {kDemcr, 0x01000001u}, {kAircr, 0x05FA0004u}}) {
    ap.write(kTar, address);
    ap.write(kDrw, word);
  }
  ap.write(kTar, kDhcsr);
  ap.read(kDrw, value);
  EXPECT_EQ(value & 0x20003u, 0x20003u);
  EXPECT_EQ(core->core_register(15), kEntry);
  EXPECT_EQ(core->core_register(13), kStackTop);

  ap.write(kTar, 0x30000000);
  EXPECT_EQ(ap.read(kDrw, value), arm::ApResult::bus_fault);
}

}  // namespace
}  // namespace kvemu::cortex_m::testing
