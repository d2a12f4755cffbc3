// ARMv8 core registers through EDITR and the DCC against the emulated
// cluster, in AArch64 (core 1) and AArch32 (core 2) state: the register
// numbering, the cache, the 64-bit DCC, the raise to EL3 at the halt and
// the return at the restart, and time-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "armv8_fixture.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/armv8.h"
#include "kv/arm/armv8_debug_registers.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"

namespace kv::testing {
namespace {

using namespace kv::arm;
using kvemu::armv8::RunState;
using kvemu::armv8::SystemRegister;

constexpr std::uint32_t kAarch64Core = 1;
constexpr std::uint32_t kAarch32Core = 2;
constexpr std::uint32_t kEl1h = 1u << 2 | 1u;       // AArch64 PSTATE: EL1, SP_EL1
constexpr std::uint32_t kSvc = 0x1D3;               // AArch32 CPSR: SVC, A32, IRQ and FIQ masked
constexpr std::uint64_t kNonSecureAarch64 = 0x401;  // SCR_EL3: NS, RW

// Each byte holds n + 1, and the top bit is flipped: register 0 gets 0x8101010101010101. Both the
// register number and a lost upper half can be read off a wrong value.
std::uint64_t pattern(std::uint32_t n) { return 0x0101010101010101ull * (n + 1) ^ 0x8000000000000000ull; }

class Armv8RegistersTest : public Armv8Test {
 protected:
  // Registers given before the halt, then halted by request.
  void halted_with_registers(std::uint32_t back_end_core) {
    ASSERT_NO_FATAL_FAILURE(plug(frozen(), true, back_end_core));
    // The values go into the emulated core before the halt, because the halt fills the register
    // cache from them.
    for (std::uint32_t n = 0; n <= 30; ++n) core().set_core_register(n, pattern(n));
    // This has to follow the loop: in AArch32 state the stack pointer is R13, and its pattern
    // value is replaced here.
    core().set_core_register(kvemu::armv8::kSp, 0x7FF00);
    core().set_core_register(kvemu::armv8::kPc, 0x1000);
    core().set_core_register(kvemu::armv8::kPstate,
                             core().aarch64() ? 0x60000000 | kEl1h : 0x60000000 | kSvc);
    ASSERT_TRUE(arm_enable_debug_module());
    ASSERT_TRUE(arm_go_to_background());
  }

  // Gives the value a back end register number should read after `halted_with_registers`. In
  // AArch32 state 13 and the SP number are the same register, numbers below 13 have 32 bits, and
  // 14 to 30 read as zero.
  std::uint64_t expected(std::uint32_t n) {
    if (core().aarch64()) {
      if (n <= 30) return pattern(n);
      if (n == v8::kSp) return 0x7FF00;
      if (n == v8::kPc) return 0x1000;
      return 0x60000000 | kEl1h;
    }
    if (n == 13 || n == v8::kSp) return 0x7FF00;
    if (n < 13) return pattern(n) & 0xFFFFFFFFu;
    if (n <= 30) return 0;
    if (n == v8::kPc) return 0x1000;
    return 0x60000000 | kSvc;
  }

  // Searches the list of instructions the emulated core was given, which it keeps after
  // `keep_issued_instructions(true)`.
  bool issued(std::uint32_t opcode) const {
    const std::vector<std::uint32_t>& list = cluster->core(arm_current_core() - 1).issued_instructions();
    return std::find(list.begin(), list.end(), opcode) != list.end();
  }
};

TEST_F(Armv8RegistersTest, ReadsTheRegistersOfEitherStateByTheirNumbers) {
  for (const std::uint32_t back_end_core : {kAarch64Core, kAarch32Core}) {
    SCOPED_TRACE(back_end_core);
    ASSERT_NO_FATAL_FAILURE(halted_with_registers(back_end_core));
    for (std::uint32_t n = 0; n < v8::kRegisterCount; ++n) {
      SCOPED_TRACE(n);
      std::uint64_t value = 0;
      ASSERT_TRUE(arm_read_core_register64(n, value));
      EXPECT_EQ(value, expected(n));
    }
    // The first number past the end is refused by the 64-bit read and gives zero from the plain
    // one. Neither counts as a memory error.
    std::uint64_t value = 7;
    EXPECT_FALSE(arm_read_core_register64(v8::kRegisterCount, value));
    EXPECT_EQ(arm_read_core_register(v8::kRegisterCount), 0u);
    EXPECT_FALSE(memory_error_flag());
  }
}

// What the cache holds goes back at the restart: X registers whole, the
// PC, SP and CPSR with their low 32 bits; AArch32 registers 14..30 nowhere.
TEST_F(Armv8RegistersTest, WritesReachTheCoreAtTheRestartAndTheCacheEmpties) {
  for (const std::uint32_t back_end_core : {kAarch64Core, kAarch32Core}) {
    SCOPED_TRACE(back_end_core);
    ASSERT_NO_FATAL_FAILURE(halted_with_registers(back_end_core));
    // Kept for the AArch32 core, where the write to number 14 below must not reach the real R14.
    const std::uint64_t r14 = core().core_register(14);
    // The value needs 33 bits, so X5 receives it whole while the AArch32 R5 receives 0x23456788.
    arm_write_core_register(5, 0x123456788ull);
    // The upper half is dropped as the PC is written, so both the cache and the core end up with
    // 0x2000.
    arm_write_core_register(v8::kPc, 0x1'00002000ull);
    arm_write_core_register(14, 0xBAD);
    // The cache returns what was written, even in AArch32 state, where the core itself will get
    // just the lower half.
    EXPECT_EQ(arm_read_core_register(5), 0x123456788ull);
    EXPECT_EQ(arm_read_core_register(v8::kPc), 0x2000u);
    arm_resume();
    EXPECT_EQ(core().state(), RunState::running);
    EXPECT_EQ(core().core_register(5), core().aarch64() ? 0x123456788ull : 0x23456788u);
    EXPECT_EQ(core().core_register(kvemu::armv8::kPc), 0x2000u);
    EXPECT_EQ(core().core_register(14), core().aarch64() ? 0xBAD : r14);
    // The debugger uses the first two registers as scratch while halted, so their own values must
    // be back after the restart.
    EXPECT_EQ(core().core_register(0), expected(0));
    EXPECT_EQ(core().core_register(1), expected(1));
    // A running core changes its registers, so an entry left valid would give an old value at the
    // next halt, and one left dirty would be written over a new one.
    for (const cached_register& r : core_registers(back_end_core).core) EXPECT_FALSE(r.valid || r.dirty);
  }
}

TEST_F(Armv8RegistersTest, RawReadOfThePcPassesThroughX0AndLeavesItsCachedValue) {
  ASSERT_NO_FATAL_FAILURE(halted_with_registers(kAarch64Core));
  // Switched on after the halt, so that the list holds the instructions of this one read and not
  // those that filled the cache.
  core().keep_issued_instructions(true);
  std::uint64_t pc = 0;
  ASSERT_TRUE(CA5x_raw_read_core_register(v8::kPc, pc));
  // The PC of a halted core is in DLR, which cannot go to the DCC directly. It is moved to X0 and
  // sent from there, which overwrites the real X0.
  const std::vector<std::uint32_t> sequence = {v8::a64::kIsb, v8::a64::kMrsX0Dlr, v8::a64::kIsb,
                                               v8::a64::register_to_dcc(0)};
  EXPECT_EQ(core().issued_instructions(), sequence);
  // The cached X0 still has the value from the halt and is what gets restored, so the raw read
  // does no lasting harm.
  EXPECT_EQ(arm_read_core_register(0), pattern(0));
}

TEST_F(Armv8RegistersTest, Aarch32RegistersAbove13OnlyRunAnIsb) {
  ASSERT_NO_FATAL_FAILURE(halted_with_registers(kAarch32Core));
  core().keep_issued_instructions(true);
  // Starts at 1, so the zero checked below must come from the read.
  std::uint64_t value = 1;
  ASSERT_TRUE(CA5x_raw_read_core_register(14, value));
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(core().issued_instructions(), std::vector<std::uint32_t>{v8::t32::kIsb});
}

// The level, the security state and the MMU setting the core halted with
// come back at the restart; only a core below EL3 is raised and returned.
TEST_F(Armv8RegistersTest, TheHaltRaisesToSecureEl3WithoutMmuAndTheRestartReturns) {
  struct Case {
    const char* name;
    std::uint32_t back_end_core;
    std::uint32_t psr;
    std::uint64_t scr;
    unsigned el;
  };
  // Secure SVC counts as EL3 here because in AArch32 state the secure privileged modes belong to
  // that level. It therefore needs no raise, unlike the same mode with the non-secure bit set in
  // SCR.
  const Case cases[] = {
      {"AArch64 EL1 non-secure", kAarch64Core, kEl1h, kNonSecureAarch64, 1},
      {"AArch64 EL2 non-secure", kAarch64Core, 2u << 2 | 1u, kNonSecureAarch64, 2},
      {"AArch64 EL3", kAarch64Core, 3u << 2 | 1u, 0, 3},
      {"AArch32 SVC non-secure", kAarch32Core, kSvc, 1, 1},
      {"AArch32 SVC secure", kAarch32Core, kSvc, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(plug(frozen(), true, c.back_end_core));
    core().set_core_register(kvemu::armv8::kPc, 0x1000);
    core().set_core_register(kvemu::armv8::kPstate, c.psr);
    core().set_system_register(SystemRegister::scr_el3, c.scr);
    core().set_system_register(SystemRegister::sctlr_el3, 0x30C50839);
    // The EL1 control register is not meant to change at all. Its value is checked at the end to
    // show that the MMU handling touched the EL3 register alone.
    core().set_system_register(SystemRegister::sctlr_el1, 0x30D00981);
    // Confirms that the mode and SCR together put the core at the intended level before the halt
    // is tried.
    ASSERT_EQ(core().el(), c.el);
    // Must come before the halt, since the instruction that raises the core is issued during it.
    core().keep_issued_instructions(true);
    ASSERT_TRUE(arm_enable_debug_module());
    ASSERT_TRUE(arm_go_to_background());

    EXPECT_EQ(core().el(), 3u);
    EXPECT_FALSE(core().non_secure());
    // Bit 0 of 0x30C50839 enables the MMU. Clearing it gives 0x30C50838, with the other bits left
    // alone.
    EXPECT_EQ(core().system_register(SystemRegister::sctlr_el3), 0x30C50838u);
    // This flag carries the fact of the raise from the halt to the restart, which has to undo it.
    EXPECT_EQ(current_core_runtime().raised_to_el3, c.el < 3);
    EXPECT_EQ(issued(v8::a64::kDcps3) || issued(v8::t32::kDcps3), c.el < 3);

    arm_resume();
    EXPECT_EQ(core().state(), RunState::running);
    EXPECT_EQ(core().el(), c.el);
    EXPECT_EQ(core().system_register(SystemRegister::scr_el3), c.scr);
    EXPECT_EQ(core().system_register(SystemRegister::sctlr_el3), 0x30C50839u);
    EXPECT_EQ(core().system_register(SystemRegister::sctlr_el1), 0x30D00981u);
    EXPECT_EQ(core().core_register(kvemu::armv8::kPc), 0x1000u);
    // An AArch64 core goes back down by DRPS and an AArch32 one by ERET. A core that halted at EL3
    // must be given neither.
    EXPECT_EQ(issued(v8::a64::kDrps) || issued(v8::t32::kEret), c.el < 3);
    EXPECT_FALSE(current_core_runtime().raised_to_el3);
    EXPECT_FALSE(memory_error_flag());
  }
}

TEST_F(Armv8RegistersTest, SystemRegistersPassThroughX0AndLeaveItsValue) {
  ASSERT_NO_FATAL_FAILURE(halted_with_registers(kAarch64Core));
  // Read from the emulated core and not from the cache, so the last check proves that the real X0
  // was put back after both transfers.
  const std::uint64_t x0 = core().core_register(0);
  CA5x_write_system_register(v8::kScrEl3, 0x531);
  EXPECT_EQ(core().system_register(SystemRegister::scr_el3), 0x531u);
  EXPECT_EQ(CA5x_read_system_register(v8::kScrEl3), 0x531u);
  EXPECT_EQ(core().core_register(0), x0);
}

TEST_F(Armv8RegistersTest, ATimeOutFailsTheReadAndCachesNothing) {
  ASSERT_NO_FATAL_FAILURE(halted_with_registers(kAarch64Core));
  // The halt has already cached X7. Without this the read would be answered from the cache and
  // would not meet the delay.
  core_registers(kAarch64Core).core[7].valid = false;
  core().set_instruction_delay(kvemu::armv8::kNeverCompletes);
  // Cleared first, so that the flag found set below was raised by this read.
  set_memory_error_flag(false);
  EXPECT_EQ(arm_read_core_register(7), 0u);
  EXPECT_TRUE(memory_error_flag());
  // Had the failed read marked the entry valid, later reads would return its zero as if it were
  // the register's value.
  EXPECT_FALSE(core_registers(kAarch64Core).core[7].valid);
}

TEST_F(Armv8RegistersTest, AHaltWhoseInstructionsTimeOutIsStillAHaltWithTheErrorRaised) {
  ASSERT_NO_FATAL_FAILURE(plug());
  ASSERT_TRUE(arm_enable_debug_module());
  // The core can still stop, but the instructions that read its registers do not finish.
  core().set_instruction_delay(kvemu::armv8::kNeverCompletes);
  // The halt is reported as a success because the core did stop. Treating it as failed would leave
  // the back end believing that a halted core is running.
  EXPECT_TRUE(arm_go_to_background());
  EXPECT_EQ(current_core_runtime().processor_state, Halted);
  // The registers could not be read, so the cache must not offer values for them.
  EXPECT_FALSE(core_registers(kAarch64Core).core[5].valid);
}

}  // namespace
}  // namespace kv::testing
