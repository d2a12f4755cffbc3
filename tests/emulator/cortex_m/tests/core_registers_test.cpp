/*
 * Checks core register access through DCRSR and DCRDR: which registers the selectors reach, how
 * written values affect execution, what cores lacking a register do, and how a slow transfer is
 * signalled. Most cases use the fixture's halted core, since transfers need a halt.
 */
#include "core_fixture.h"

namespace kvemu::cortex_m::testing {
namespace {

TEST_F(CoreTest, RegisterTransfersReachEveryRegisterTheSelectorNames) {
  start({kNop, kBranchSelf});
  struct Case {
    unsigned selector;
    std::uint32_t value;
  };
  const Case cases[] = {
      {0, 0x01020304},  {7, 0xDEADBEEF},        {12, 0xCAFEF00D},         {14, 0x00000123}, {15, 0x00000100},
      {17, 0x20000F00}, {18, 0x20000800},       {20, 0x00010201},  // FAULTMASK, BASEPRI 2, PRIMASK
      {33, 0x03C00000}, {64, float_bits(1.5f)}, {95, float_bits(-2.25f)},
  };
  // All values are written before any is read back, so selectors that wrongly shared storage would
  // show up.
  for (const Case& c : cases) debugger_.set_reg(c.selector, c.value);
  for (const Case& c : cases) EXPECT_EQ(debugger_.reg(c.selector), c.value) << "selector " << c.selector;
  EXPECT_EQ(core_.core_register(64), float_bits(1.5f));

  // Selector 13 is the stack pointer CONTROL.SPSEL selects.
  EXPECT_EQ(debugger_.reg(13), 0x20000F00u);
  // The top byte of selector 20 is CONTROL. Value 2 sets SPSEL, so selector 13 moves from the main
  // stack pointer to the process one.
  debugger_.set_reg(20, 0x02000000);
  EXPECT_EQ(debugger_.reg(13), 0x20000800u);
}

TEST_F(CoreTest, FloatingPointRegistersTakePartInExecution) {
  start({0xEE30, 0x1AA0 /* vadd.f32 s2, s1, s1 */, kBranchSelf});
  // Selector 64 is s0, so 65 is s1 and 66 is s2: 1.75 + 1.75 gives 3.5. The PC moves by four
  // because the instruction is two halfwords long.
  debugger_.set_reg(65, float_bits(1.75f));
  debugger_.step();
  EXPECT_EQ(debugger_.reg(kPc), 0x44u);
  EXPECT_EQ(debugger_.reg(66), float_bits(3.5f));
}

TEST(CoreRegisters, CoresWithoutTheRegisterReadZeroAndIgnoreWrites) {
  struct Case {
    CoreType type;
    unsigned selector;
  };
  for (const Case c : {Case{CoreType::m3, 64}, Case{CoreType::m3, 33}, Case{CoreType::m0plus, 64}}) {
    CortexMCore core(manual_config(c.type));
    Debugger debugger(core);
    debugger.halt();
    debugger.set_reg(c.selector, 0x12345678);
    EXPECT_EQ(debugger.reg(c.selector), 0u);
  }
  // ARMv6-M has PRIMASK only.
  CortexMCore core(manual_config(CoreType::m0plus));
  Debugger debugger(core);
  debugger.halt();
  debugger.set_reg(20, 0x00010201);
  // Of the packed value only the PRIMASK bit survives.
  EXPECT_EQ(debugger.reg(20), 0x00000001u);
}

class SlowCoreTest : public CoreTest {
 protected:
  SlowCoreTest() : CoreTest(slow()) {}
  static CoreConfig slow() {
    CoreConfig config = manual_config();
    config.register_transfer_delay = 2;
    return config;
  }
};

TEST_F(SlowCoreTest, RegisterReadyStaysClearUntilTheTransferIsDone) {
  start({kNop, kBranchSelf});
  EXPECT_TRUE(debugger_.read(kDhcsr) & kSRegRdy);
  debugger_.write(kDcrdr, 0);
  debugger_.write(kDcrsr, kPc);
  // Reading DCRDR does not advance the transfer; DHCSR reads do.
  EXPECT_EQ(debugger_.read(kDcrdr), 0u);  // not there yet
  EXPECT_FALSE(debugger_.read(kDhcsr) & kSRegRdy);
  EXPECT_FALSE(debugger_.read(kDhcsr) & kSRegRdy);
  EXPECT_TRUE(debugger_.read(kDhcsr) & kSRegRdy);
  EXPECT_EQ(debugger_.read(kDcrdr), kEntry);

  debugger_.write(kDcrdr, 0x55);
  debugger_.write(kDcrsr, 3u | 0x10000u);
  // The write is still pending, so the register keeps its old value until DHCSR has been polled.
  EXPECT_EQ(core_.core_register(3), 0u);
  // Bounded so that a transfer that never finishes fails the test instead of hanging it. The third
  // read is the one that completes.
  for (int reads = 0; reads < 3 && (debugger_.read(kDhcsr) & kSRegRdy) == 0; ++reads) {
  }
  EXPECT_EQ(core_.core_register(3), 0x55u);
}

}  // namespace
}  // namespace kvemu::cortex_m::testing
