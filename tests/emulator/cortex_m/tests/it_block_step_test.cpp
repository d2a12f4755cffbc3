// Steps through IT blocks stop at every instruction of the block, those whose
// condition fails included, and keep the block's conditions and its flag rule
// (a 16-bit ADDS inside a block sets no flags), as a run through them does.
#include "core_fixture.h"

namespace kvemu::cortex_m::testing {
namespace {

constexpr std::uint16_t kMovsR1Zero = 0x2100, kCmpR0Zero = 0x2800, kAddR1One = 0x3101, kSelfBranch = 0xE7FE;
// First condition EQ; the masks of it, ite, itt and itete.
constexpr std::uint16_t kItEq = 0xBF08, kIteEq = 0xBF0C, kIttEq = 0xBF04, kIteteEq = 0xBF0B;

// After cmp r0,#0 sets Z every EQ instruction adds 1 to r0, every NE one (which
// would add 1 to r1) is skipped; a flag-setting add would clear Z on the way.
const std::initializer_list<std::uint16_t> kBlocks = {
    kMovsR0(0), kMovsR1Zero, kCmpR0Zero,
    kItEq,      kAddsR0One,
    kIteEq,     kAddsR0One,  kAddR1One,
    kIttEq,     kAddsR0One,  kAddsR0One,
    kIteteEq,   kAddsR0One,  kAddR1One,  kAddsR0One, kAddR1One,
    kSelfBranch,
};

TEST_F(CoreTest, StepsThroughItBlocksStopAtEachInstructionOfTheBlock) {
  start(kBlocks);
  // r0 after each step; a step at an IT instruction or a skipped one leaves it.
  const std::uint32_t r0_after[] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 3, 4, 4, 5, 5, 6, 6};
  std::uint32_t pc = kEntry;
  for (std::uint32_t r0 : r0_after) {
    debugger_.step();
    pc += 2;
    ASSERT_TRUE(debugger_.halted());
    EXPECT_EQ(debugger_.reg(kPc), pc) << "the step from " << pc - 2;
    EXPECT_EQ(debugger_.reg(0), r0) << "the step from " << pc - 2;
    EXPECT_EQ(debugger_.reg(1), 0u) << "the step from " << pc - 2;
  }
  EXPECT_EQ(debugger_.reg(kXpsr) & 0x0600FC00u, 0u) << "no IT state is left after the last block";

  // A run through the same blocks ends alike.
  start(kBlocks);
  debugger_.resume();
  core_.run_for(static_cast<std::uint64_t>(std::size(r0_after)));
  debugger_.halt();
  EXPECT_EQ(debugger_.reg(kPc), pc);
  EXPECT_EQ(debugger_.reg(0), 6u);
  EXPECT_EQ(debugger_.reg(1), 0u);
}

}  // namespace
}  // namespace kvemu::cortex_m::testing
