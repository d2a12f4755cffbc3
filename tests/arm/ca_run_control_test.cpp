// The Cortex-A routines' debug enable, halted test, halt, restart, single
// step, connect with reset vector catch and breakpoints, against the
// emulated Cortex-A core over the shift queue.
#include <vector>

#include "ca_fixture.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_a.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"

using namespace kv::arm;
using kvemu::cortex_a::HaltReason;
using kvemu::cortex_a::RunState;

namespace kv::testing {
namespace {

// Debug register offsets as the architecture gives them.
constexpr std::uint32_t kVcr = 0x01C, kDscr = 0x088, kOslsr = 0x304;
// Units count from 1, as in the breakpoint calls: unit 1 is at 0x100 and unit 3 at 0x108. Unit 0
// would give an address below the block.
constexpr std::uint32_t bvr(unsigned unit) { return 0x100 + 4 * (unit - 1); }
constexpr std::uint32_t bcr(unsigned unit) { return 0x140 + 4 * (unit - 1); }
// Bits 13 and 14 of the DSCR: instructions may be issued through the ITR, and halting debug is on.
constexpr std::uint32_t kItrEnHdbgEn = 0x6000;

// Lays the words out in little-endian order, as the core fetches them: 0xE2800001 becomes 01 00 80
// E2.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> list) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : list)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
  return bytes;
}

// ADD R0, R0, #1 three times, then B back: at 0 (the reset vector) and at 0x8000.
const std::vector<std::uint8_t> kArmLoop = words({0xE2800001, 0xE2800001, 0xE2800001, 0xEAFFFFFB});
// ADDS R0, #1 four times, then B back to 0x9000.
const std::vector<std::uint8_t> kThumbLoop = words({0x30013001, 0x30013001, 0x0000E7FA});

// With a non-zero count the core moves on while the debugger talks to it, which the tests that
// wait for a breakpoint or halt a running core depend on.
kvemu::cortex_a::CoreConfig running(unsigned instructions) {
  kvemu::cortex_a::CoreConfig config;
  config.instructions_per_access = instructions;
  return config;
}

class CaRunControlTest : public CortexATest {
 protected:
  // The closing branches are relative, so the same A32 words loop at both addresses: the B at
  // 0x800C goes back 20 bytes from its PC of 0x8014, to 0x8000. The T32 branch sits at 0x9008.
  void load_programs() {
    load(0x0, kArmLoop);
    load(0x8000, kArmLoop);
    load(0x9000, kThumbLoop);
  }
  const cached_register& cached(std::uint32_t n) const { return core_registers(1).core[n]; }
};

TEST_F(CaRunControlTest, DebugEnableUnlocksFindsTheDebugBlockAndCountsItsUnits) {
  struct Case {
    const char* name;
    bool listed;
    std::uint32_t at;
    unsigned units;
    bool enabled;
  };
  // The enable tries the ROM table and the default address. The last case puts the block at
  // 0x80110000 without listing it, so neither way finds it and the enable must fail.
  for (const Case c : {Case{"listed in the ROM table", true, 0x80110000, 6, true},
                       Case{"at the default address", false, 0xC0088000, 2, true},
                       Case{"neither", false, 0x80110000, 6, false}}) {
    SCOPED_TRACE(c.name);
    kvemu::cortex_a::CoreConfig config = frozen();
    config.listed_in_rom_table = c.listed;
    config.debug_base = c.at;
    config.breakpoint_units = c.units;
    ASSERT_NO_FATAL_FAILURE(plug(config));
    EXPECT_EQ(arm_enable_debug_module(), c.enabled);
    EXPECT_EQ(current_core_settings().debug_enabled, c.enabled);
    if (!c.enabled) continue;
    EXPECT_EQ(current_core_settings().debug_base, c.at);
    EXPECT_EQ(current_core_settings().num_hw_breakpoints, static_cast<std::int32_t>(c.units));
    EXPECT_EQ(hw_breakpoint_count(), c.units);
    // Bit 1 of the OSLSR tells that the OS lock is set; it has to be clear for the debug registers
    // to be usable.
    EXPECT_EQ(debug_register(kOslsr) & 2u, 0u) << "OS lock left set";
    EXPECT_EQ(debug_register(kDscr) & kItrEnHdbgEn, kItrEnHdbgEn);
  }
}

TEST_F(CaRunControlTest, TheHaltedTestFollowsTheCoreAndSavesItsRegistersOnce) {
  ASSERT_NO_FATAL_FAILURE(plug(running(20)));
  load_programs();
  ASSERT_TRUE(arm_enable_debug_module());
  EXPECT_FALSE(arm_test_for_freeze());
  EXPECT_EQ(current_core_runtime().processor_state, Running);
  // A running core has no registers worth saving, so the failed halted test must leave the cache
  // empty.
  EXPECT_FALSE(cached(15).valid);

  ASSERT_TRUE(arm_go_to_background());
  EXPECT_EQ(current_core_runtime().processor_state, Halted);
  // R0 and R1 are the debugger's scratch registers and the PC is rewritten on each resume, so
  // these three are dirty from the moment they are saved, even if nobody changes them.
  for (std::uint32_t n : {0u, 1u, 15u}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(cached(n).valid);
    EXPECT_TRUE(cached(n).dirty) << "put back before the core runs";
  }
  EXPECT_TRUE(cached(16).valid);
  EXPECT_EQ(cached(15).value, core->core_register(15));
  EXPECT_EQ(cached(16).value, core->core_register(16));
  const std::size_t before = exchanges();
  EXPECT_EQ(arm_read_pc(), core->core_register(15));
  EXPECT_EQ(exchanges(), before) << "the PC comes from the cache";
}

TEST_F(CaRunControlTest, WithoutDebugPowerTheCoreIsNotConnected) {
  ASSERT_NO_FATAL_FAILURE(plug());
  ASSERT_TRUE(arm_enable_debug_module());
  // The acknowledge goes away after a good enable, so the halted test itself has to notice the
  // loss and must not take the core for a running one.
  target->debug_port().config().acknowledges_power_up = false;
  EXPECT_FALSE(arm_test_for_freeze());
  EXPECT_EQ(current_core_runtime().processor_state, NotConnected);
}

TEST_F(CaRunControlTest, ASingleStepRunsOneInstructionAndLeavesTheDebuggersBreakpointsInPlace) {
  ASSERT_NO_FATAL_FAILURE(halted(running(20)));
  load_programs();
  struct Case {
    std::uint32_t pc;
    bool thumb;
    std::uint32_t next;
  };
  // The cases cover a plain step and a taken branch in A32 (0x800C back to 0x8000), then two T32
  // steps, the second from the upper halfword of a word.
  for (const Case c : {Case{0x8000, false, 0x8004}, Case{0x800C, false, 0x8000}, Case{0x9000, true, 0x9002},
                       Case{0x9006, true, 0x9008}}) {
    SCOPED_TRACE(c.pc);
    ASSERT_NO_FATAL_FAILURE(halt_at(c.pc, c.thumb));
    // Both units are in use before the step, so it has to work around them and put both back
    // afterwards.
    arm_set_hardware_breakpoint(0x8008, 1);
    arm_set_hardware_breakpoint(c.pc, 2);  // would stop the restart on the spot
    const std::uint64_t executed = core->counters().instructions;

    arm_single_step();

    EXPECT_EQ(core->state(), RunState::halted);
    EXPECT_EQ(core->counters().instructions - executed, 1u);
    EXPECT_EQ(arm_read_pc(), c.next);
    EXPECT_EQ(core->core_register(15), c.next);
    EXPECT_EQ(debug_register(bvr(1)), 0x8008u);
    // The byte select in bits 8..5 follows the core's state: all four bytes in A32 give 0x1E0, the
    // lower halfword in T32 gives 0x060. The low 7 holds the enable and the privilege bits.
    EXPECT_EQ(debug_register(bcr(1)), c.thumb ? 0x067u : 0x1E7u);
    // The value register takes only word addresses: 0x9006 is stored as 0x9004, and the byte
    // select picks the halfword. That select differs per case, so just the enable bit is checked
    // next.
    EXPECT_EQ(debug_register(bvr(2)), c.pc & ~3u);
    EXPECT_EQ(debug_register(bcr(2)) & 1u, 1u);
    arm_remove_hardware_breakpoint(1);
    arm_remove_hardware_breakpoint(2);
  }
}

TEST_F(CaRunControlTest, AStepFromABreakpointRunsOnToTheNextOne) {
  ASSERT_NO_FATAL_FAILURE(halted(running(20)));
  load_programs();
  ASSERT_NO_FATAL_FAILURE(halt_at(0x8000, false));
  // The step ends at 0x8004, so the resume executes one more instruction before unit 1 stops it at
  // 0x8008.
  arm_set_hardware_breakpoint(0x8008, 1);
  arm_single_step();
  arm_resume();
  ASSERT_TRUE(arm_wait_for_freeze());
  EXPECT_EQ(core->last_halt_reason(), HaltReason::breakpoint);
  EXPECT_EQ(arm_read_pc(), 0x8008u);
}

TEST_F(CaRunControlTest, ResumePutsTheRegistersBackFromTheTopDown) {
  ASSERT_NO_FATAL_FAILURE(halted());
  // Set before the halt, so that 0x1234 is what gets saved and must come back after R0 has served
  // as scratch.
  core->set_core_register(0, 0x1234);
  ASSERT_NO_FATAL_FAILURE(halt_at(0, false));
  arm_write_core_register(16, 0x800001D3);
  arm_write_core_register(15, 0x8000);
  arm_write_core_register(5, 0x55);
  arm_write_core_register(1, 0x11);
  arm_read_data_long(0x100);  // R0 and R1 serve as scratch
  // Recording starts right before the resume, so the list holds none of the instructions of the
  // set-up.
  core->keep_issued_instructions(true);

  arm_resume();

  EXPECT_EQ(core->state(), RunState::running);
  const std::vector<std::uint32_t>& issued = core->issued_instructions();
  // Keeps the MSR, the MOV PC and the DCC reads. The mask 0xFFFF0FFF blanks the target register
  // field, so 0xEE105E15 for R5 passes too. R0 carries the CPSR and the PC, which is why its own
  // value has to be restored last.
  std::vector<std::uint32_t> order;
  for (std::uint32_t op : issued)
    if (op == 0xE12FF000 || op == 0xE1A0F000 || (op & 0xFFFF0FFF) == 0xEE100E15) order.push_back(op);
  // MRC to R0 then MSR (CPSR), MRC to R0 then MOV PC, then R5, R1, R0 from the DCC.
  const std::vector<std::uint32_t> expected = {0xEE100E15, 0xE12FF000, 0xEE100E15, 0xE1A0F000,
                                               0xEE105E15, 0xEE101E15, 0xEE100E15};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(core->core_register(16), 0x800001D3u);
  EXPECT_EQ(core->core_register(15), 0x8000u);
  EXPECT_EQ(core->core_register(5), 0x55u);
  EXPECT_EQ(core->core_register(1), 0x11u);
  EXPECT_EQ(core->core_register(0), 0x1234u);
  EXPECT_FALSE(core_registers(1).core[15].valid) << "the cache is emptied";
}

TEST_F(CaRunControlTest, TheConnectResetsTheCoreIntoItsResetVector) {
  ASSERT_NO_FATAL_FAILURE(plug(running(20)));
  load_programs();
  // The core executes for a while first, so the connect meets a core that is already at work and
  // not one fresh from reset.
  core->run_for(33);
  const std::uint64_t resets = core->counters().resets;

  ASSERT_TRUE(force_background_mode());

  EXPECT_EQ(core->counters().resets, resets + 1);
  EXPECT_EQ(core->last_halt_reason(), HaltReason::vector_catch);
  EXPECT_EQ(arm_read_pc(), 0u);
  // 0x1D3 is the CPSR after reset: supervisor mode (0x13) in A32 state with aborts, IRQ and FIQ
  // masked (0x1C0).
  EXPECT_EQ(arm_read_core_register(16), 0x1D3u);
  EXPECT_EQ(debug_register(kVcr), 0u) << "vector catch left on";
  EXPECT_EQ(current_core_runtime().processor_state, Halted);
}

TEST_F(CaRunControlTest, WithoutAResetLineTheConnectHaltsByRequest) {
  wire_reset_line = false;
  ASSERT_NO_FATAL_FAILURE(plug(running(20)));
  load_programs();
  core->run_for(5);

  ASSERT_TRUE(force_background_mode());

  EXPECT_EQ(core->last_halt_reason(), HaltReason::halt_request);
  // Without a reset the core stops wherever it happens to be, so the PC is compared with the
  // core's own and not with a fixed address.
  EXPECT_EQ(arm_read_pc(), core->core_register(15));
  EXPECT_EQ(debug_register(kVcr), 0u) << "vector catch left on";
}

TEST_F(CaRunControlTest, BreakpointsTakeTheByteSelectOfTheCoresState) {
  ASSERT_NO_FATAL_FAILURE(halted());
  struct Case {
    std::uint32_t address;
    bool thumb;
    std::uint32_t bvr;
    std::uint32_t bcr;
  };
  // In A32 the select covers the whole word (0x1E7). In T32 it covers one halfword: 0x8002 is the
  // upper one of the word at 0x8000 (0x187), 0x8004 the lower one of its word (0x067).
  for (const Case c : {Case{0x8000, false, 0x8000, 0x1E7}, Case{0x8002, true, 0x8000, 0x187},
                       Case{0x8004, true, 0x8004, 0x067}}) {
    SCOPED_TRACE(c.address);
    // The encoding depends on the state the core is halted in, so each case halts it anew; the
    // address 0x100 plays no part.
    ASSERT_NO_FATAL_FAILURE(halt_at(0x100, c.thumb));
    arm_set_hardware_breakpoint(c.address, 3);
    EXPECT_EQ(debug_register(bvr(3)), c.bvr);
    EXPECT_EQ(debug_register(bcr(3)), c.bcr);
    arm_remove_hardware_breakpoint(3);
    EXPECT_EQ(debug_register(bcr(3)), 0u);
  }
  // From here on, each call is either out of range or not offered on this core, and must return
  // without touching the target or raising the memory error flag.
  const std::size_t before = exchanges();
  arm_set_hardware_breakpoint(0x8000, 0);
  arm_set_hardware_breakpoint(0x8000, 7);  // six units
  arm_remove_hardware_breakpoint(0);
  arm_set_watchpoint(0x100, 0x103, 1, 1);
  EXPECT_FALSE(arm_remove_watchpoint(1));
  set_memory_error_flag(false);
  EXPECT_EQ(arm_read_data_doublelong(0x100), 0u);
  arm_write_data_doublelong(0x100, 1);
  EXPECT_FALSE(memory_error_flag());
  // Anything the calls had merely queued would go out here and raise the count.
  flush_queue(kDecodeAll);
  EXPECT_EQ(exchanges(), before) << "nothing reaches the target";
}

}  // namespace
}  // namespace kv::testing
