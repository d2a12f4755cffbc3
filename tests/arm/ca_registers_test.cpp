// The Cortex-A core registers through DBGITR and the DCC: the PC in both
// states, R0-R14 and the CPSR through the cache, and transfers that time out.
#include <string>

#include "ca_fixture.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_a.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"

using namespace kv::arm;
using kvemu::cortex_a::RunState;

namespace kv::testing {
namespace {

constexpr std::uint32_t kDtrRx = 0x080;

class CaRegistersTest : public CortexATest {
 protected:
  // Looks straight into the cache entry, so a test can check the valid flag without causing a
  // register read.
  const cached_register& cached(std::uint32_t n) const { return core_registers(1).core[n]; }
};

TEST_F(CaRegistersTest, ThePcOfTheHaltIsReadAndPutBackInEitherState) {
  struct Case {
    const char* name;
    bool thumb;
    // Bit 0 of the value written to the PC picks the state: 0x8001 resumes in T32 at 0x8000, so
    // R15 still reads 0x8000 and the T bit (0x20) of the CPSR is set.
    std::uint32_t written_back;
  };
  for (const Case c :
       {Case{"A32: read as 0x8008", false, 0x8000}, Case{"T32: read as 0x8004", true, 0x8001}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(halted());
    ASSERT_NO_FATAL_FAILURE(halt_at(0x8000, c.thumb));
    EXPECT_EQ(arm_read_pc(), 0x8000u);
    EXPECT_EQ(current_pc(), 0x8000u);
    EXPECT_EQ(arm_is_arm_instruction_state(), !c.thumb);
    arm_resume();
    EXPECT_EQ(core->last_pc_write(), c.written_back);
    EXPECT_EQ(core->core_register(15), 0x8000u);
    EXPECT_EQ(core->core_register(16) & 0x20u, c.thumb ? 0x20u : 0u);
  }
}

TEST_F(CaRegistersTest, EveryRegisterReadsAsTheCoreHoldsItAndWritesReachItOnResume) {
  ASSERT_NO_FATAL_FAILURE(halted());
  // Each register gets its own value, R3 for example 0x03030313, so a mix-up of two registers
  // shows.
  for (unsigned n = 0; n <= 14; ++n) core->set_core_register(n, 0x01010101u * n + 0x10);
  core->set_core_register(15, 0x4000);
  core->set_core_register(16, 0x600001D3);
  // The registers were changed behind the cache, so anything saved at the first halt is stale and
  // has to be dropped before the reads.
  CA_invalidate_saved_registers();
  ASSERT_TRUE(arm_test_for_freeze());
  for (unsigned n = 0; n <= 14; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(arm_read_core_register(n), 0x01010101u * n + 0x10);
  }
  EXPECT_EQ(arm_read_core_register(15), 0x4000u);
  EXPECT_EQ(arm_read_core_register(16), 0x600001D3u);

  for (unsigned n = 0; n <= 14; ++n) arm_write_core_register(n, 0xA0000000u + n);
  arm_write_core_register(15, 0x4100);
  arm_write_core_register(16, 0x200001D3);
  // Writes stay in the cache until the resume; R7 stands for the rest here.
  EXPECT_EQ(core->core_register(7), 0x01010101u * 7 + 0x10) << "sent before the resume";
  arm_resume();
  for (unsigned n = 0; n <= 14; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(core->core_register(n), 0xA0000000u + n);
  }
  EXPECT_EQ(core->core_register(15), 0x4100u);
  EXPECT_EQ(core->core_register(16), 0x200001D3u);
}

TEST_F(CaRegistersTest, RegisterNumbersBeyondTheCpsrAreRefused) {
  ASSERT_NO_FATAL_FAILURE(halted());
  // An unchanged exchange count proves that neither call used the link; 16, the CPSR, is the
  // highest number accepted.
  const std::size_t before = exchanges();
  EXPECT_EQ(arm_read_core_register(17), 0u);
  arm_write_core_register(20, 5);
  EXPECT_FALSE(cached(20).valid);
  EXPECT_EQ(exchanges(), before);
}

// A transfer that times out gives no value: nothing is cached, the failure
// is reported, and the read answers 0.
TEST_F(CaRegistersTest, ATransferThatTimesOutCachesNothing) {
  for (const bool never_completes : {true, false}) {
    SCOPED_TRACE(never_completes ? "the instruction never completes" : "the DCC is never filled");
    kvemu::cortex_a::CoreConfig config = frozen();
    if (never_completes) config.instruction_delay = kvemu::cortex_a::kNeverCompletes;
    ASSERT_NO_FATAL_FAILURE(halted(config));
    // A non-zero value, so that the 0 read below can't be the register's own content.
    core->set_core_register(3, 0x33);
    // An undefined instruction leaves the sticky flag that keeps every later one from running.
    if (!never_completes) CA_execute_instruction(0xE7F000F0);
    // Cleared after the set-up, so that a raised flag can only come from the read.
    set_memory_error_flag(false);
    EXPECT_EQ(arm_read_core_register(3), 0u);
    EXPECT_FALSE(cached(3).valid);
    EXPECT_TRUE(memory_error_flag());
  }
}

TEST_F(CaRegistersTest, AWriteWhoseDccStaysFullIsReported) {
  ASSERT_NO_FATAL_FAILURE(halted());
  // Filling the receive register by hand leaves no room for the value of R4, so the write has to
  // give up and return FALSE with the register unchanged.
  set_debug_register(kDtrRx, 0x1234);  // the core never takes it
  set_memory_error_flag(false);
  EXPECT_FALSE(CA_write_core_register_direct(4, 0x44));
  EXPECT_TRUE(memory_error_flag());
  EXPECT_NE(core->core_register(4), 0x44u);
}

}  // namespace
}  // namespace kv::testing
