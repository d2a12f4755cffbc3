// The vector core model through its debug instruction and data registers.
#include "kvemu/vector_core/vector_core.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kvemu::vector_core::CoreState;
using kvemu::vector_core::HaltReason;
using kvemu::vector_core::Instruction;
using kvemu::vector_core::VectorCoreConfig;
using kvemu::vector_core::VectorCoreTap;
using kvemu::vector_core::Watchpoint;

// Scans straight into the TAP's registers, as a shift through the chain ends.
struct Debugger {
  VectorCoreTap& tap;
  unsigned core = 0;

  // The core number goes above the 11 code bits. Any action of the code happens within this call.
  void ir(unsigned code) { tap.update_ir((core << 11) | code); }
  // Captures before updating, as a real scan does, so every read also overwrites: dr(0) on the
  // data register returns the old value and leaves 0 there.
  std::uint64_t dr(std::uint64_t value) {
    const std::uint64_t captured = tap.capture_dr();
    tap.update_dr(value);
    return captured;
  }
  // Code 2 selects the command register and 21 runs what was scanned into it. A running core
  // refuses it, so tests halt with code 17 first.
  void command(std::uint64_t c) {
    ir(2);
    dr(c);
    ir(21);
  }
  bool halted() {
    ir(3);
    return (dr(0) & 1) != 0;
  }
  void set_address(std::uint32_t address) {
    // This loads the PC into the address register; the scan that follows replaces it.
    ir(1);
    dr(address);
  }
};

VectorCoreConfig quiet_config() {
  VectorCoreConfig config;
  config.cu_count = 40;
  config.vector_unit = 5;
  // With no instructions per access, cores move only when a test steps them or calls run_for, so
  // debug traffic does not disturb the state being checked.
  config.instructions_per_access = 0;
  return config;
}

class VectorCoreTest : public ::testing::Test {
 protected:
  // Declared before the debugger and the core reference, which both bind to it. Tests use core 1,
  // so code that ignored the core number would act on core 0 and be noticed.
  VectorCoreTap tap{quiet_config()};
  Debugger debugger{tap, 1};
  CoreState& core = tap.core(1);
};

TEST_F(VectorCoreTest, DebugCommandsMoveValuesAsTheirTableSays) {
  struct Case {
    const char* name;
    std::function<void(CoreState&)> before;
    std::uint64_t command;
    std::function<bool(const CoreState&)> after;
  };
  // The cases share one core with no reset between them, so earlier values persist. The flag case
  // expects exactly 1 after an OR, which holds because no case before it touches scalar 1.
  // Operands are picked away from zero where a wrong place value would otherwise go unseen.
  const std::vector<Case> cases = {
      {"scalar 7 to data", [](CoreState& c) { c.scalar[7] = 0x77; }, 0x8000002E00000000 + (7ull << 47),
       [](const CoreState& c) { return c.data == 0x77; }},
      {"data to scalar 9", [](CoreState& c) { c.data = 0x99; }, 0x8000002D00000000 + (9ull << 52),
       [](const CoreState& c) { return c.scalar[9] == 0x99; }},
      {"scalar 0 reads 0", [](CoreState& c) { c.data = 5; }, 0x8000002E00000000,
       [](const CoreState& c) { return c.data == 0; }},
      {"flag into scalar 1", [](CoreState& c) { c.flag = true; }, 0x8421000000000000,
       [](const CoreState& c) { return c.scalar[1] == 1; }},
      {"scalar 1 to flag", [](CoreState& c) { c.scalar[1] = 3; }, 0x8010041B00000000,
       [](const CoreState& c) { return c.flag; }},
      {"scalar 1 to PC", [](CoreState& c) { c.scalar[1] = 0x400; }, 0x9610000000000000,
       [](const CoreState& c) { return c.pc == 0x400; }},
      {"element (6, 33) to scalar 1", [](CoreState& c) { c.elements[6][33] = 0xABCD; },
       0x800000004010039A + (6ull << 17) + (33ull << 10),
       [](const CoreState& c) { return c.scalar[1] == 0xABCD; }},
      {"scalar 1 to element (7, 39)", [](CoreState& c) { c.scalar[1] = 0x1234FEDC; },
       0x800000004C004002 + 7 * 0x480000ull + 39 * 8,
       [](const CoreState& c) { return c.elements[7][39] == 0xFEDC; }},
      {"overflow flags to vector 0", [](CoreState& c) { c.overflow[3] = 1; }, 0x80000000402001DA,
       [](const CoreState& c) { return c.elements[0][3] == 1 && c.elements[0][2] == 0; }},
      {"vector 0 to overflow flags", [](CoreState& c) { c.elements[0][4] = 3; }, 0x80000000410001DA,
       [](const CoreState& c) { return c.overflow[4] == 1 && c.overflow[5] == 0; }},
      {"condition 2 of unit 5 to scalar 1", [](CoreState& c) { c.condition[2] = 0xC2; },
       0x8000000054100098 + (2ull << 7) + (5ull << 18),
       [](const CoreState& c) { return c.scalar[1] == 0xC2; }},
      {"scalar 1 to condition 3 of unit 5", [](CoreState& c) { c.scalar[1] = 0xC3; },
       0x80000000540080A0 + (3ull << 16) + (5ull << 12),
       [](const CoreState& c) { return c.condition[3] == 0xC3; }},
      {"stack pointer to scalar 1", [](CoreState& c) { c.stack_pointer = 6; }, 0x8000000040100388,
       [](const CoreState& c) { return c.scalar[1] == 6; }},
      {"set stack pointer", [](CoreState&) {}, 0x8000000040000390 + (5ull << 19),
       [](const CoreState& c) { return c.stack_pointer == 5; }},
      {"stack entry to condition 0",
       [](CoreState& c) {
         // The command copies the entry at the pointer itself and leaves the pointer alone.
         c.stack_pointer = 4;
         c.condition_stack[4] = 0x44;
       },
       0x80000000402805D8, [](const CoreState& c) { return c.condition[0] == 0x44; }},
      {"push condition 0",
       [](CoreState& c) {
         // Push moves the pointer first: 2 becomes 3 and the value lands in entry 3. The pop case
         // after it starts at 0 and wraps to 7.
         c.stack_pointer = 2;
         c.condition[0] = 0x33;
       },
       0x80000000400002C8,
       [](const CoreState& c) { return c.stack_pointer == 3 && c.condition_stack[3] == 0x33; }},
      {"pop", [](CoreState& c) { c.stack_pointer = 0; }, 0x8000000040000378,
       [](const CoreState& c) { return c.stack_pointer == 7; }},
  };
  debugger.ir(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before(core);
    debugger.command(c.command);
    EXPECT_TRUE(c.after(core));
  }
  // An empty list shows that each command matched an entry of the table.
  EXPECT_TRUE(tap.unknown_commands().empty());
}

TEST_F(VectorCoreTest, CommandsOutsideTheModelAreKeptAsUnknownAndChangeNothing) {
  debugger.ir(17);
  // Near misses of valid commands. With 40 CUs the last is 39, so 40 is refused. The stray low bit
  // does not survive shifting down and back up. 0x1234 lies below every base, so the unsigned
  // subtraction wraps to a huge value that no operand range accepts.
  const std::vector<std::uint64_t> outside = {
      0x800000004010039A + (40ull << 10),      // CU 40 of 40
      0x8000000054100098 + (4ull << 18),       // unit 4, the model is unit 5
      0x80000000540080A0 + (6ull << 12),       // unit 6
      0x8000002E00000000 + (32ull << 47) + 1,  // stray low bit
      0x1234,
  };
  // A wrongly accepted element or condition read would overwrite this value.
  core.scalar[1] = 0x5555;
  for (std::uint64_t c : outside) debugger.command(c);
  EXPECT_EQ(tap.unknown_commands(), outside);
  EXPECT_EQ(core.scalar[1], 0x5555u);
}

TEST_F(VectorCoreTest, CommandsWaitForAHaltedCore) {
  // Were the command carried out on the running core, data would become 4 instead of staying 0.
  core.scalar[4] = 4;
  debugger.command(0x8000002E00000000 + (4ull << 47));
  EXPECT_EQ(tap.refused_commands(), 1u);
  EXPECT_EQ(core.data, 0u);
  // The core has no program here, but it is still running because quiet_config executes nothing
  // during debug accesses.
  EXPECT_FALSE(debugger.halted());
  debugger.ir(17);
  EXPECT_TRUE(debugger.halted());
  EXPECT_EQ(core.last_halt, HaltReason::halt_request);
}

TEST_F(VectorCoreTest, TheInstructionRegisterCarriesTheCoreNumber) {
  // The same scalar differs between the cores, so the value read back tells which one ran the
  // command.
  tap.core(0).scalar[2] = 0x20;
  core.scalar[2] = 0x21;
  Debugger other{tap, 0};
  // Both are halted, since the command would otherwise be refused.
  other.ir(17);
  debugger.ir(17);
  other.command(0x8000002E00000000 + (2ull << 47));
  other.ir(0);
  EXPECT_EQ(other.dr(0), 0x20u);
  Debugger missing{tap, 2};
  // Code 0 gives a 32-bit register on a core that exists, so a length of 1 comes from the core
  // number alone.
  missing.ir(0);
  EXPECT_EQ(tap.dr_length(), 1u) << "a core the model lacks is bypassed";
}

TEST_F(VectorCoreTest, MemoryWordsMoveThroughTheAddressAndDataRegisters) {
  tap.memory().set_word(0x1000, 0xCAFEF00D);
  // 0x1002 is masked to 0x1000. The core is never halted in this test: memory access does not
  // require it, unlike commands.
  debugger.set_address(0x1002);
  debugger.ir(66);
  debugger.ir(0);
  // The scan returns the word read and at the same time leaves 0x11223344 in the data register,
  // which the later write to 0x2003 stores at 0x2000.
  EXPECT_EQ(debugger.dr(0x11223344), 0xCAFEF00Du) << "the low address bits are ignored";
  debugger.set_address(0x2003);
  debugger.ir(67);
  EXPECT_EQ(tap.memory().word(0x2000), 0x11223344u);
}

TEST_F(VectorCoreTest, SelectingTheAddressRegisterLoadsThePc) {
  core.pc = 0x3C;
  // Nothing was scanned in, so the value read can only be the PC copied by the selection.
  debugger.ir(1);
  EXPECT_EQ(debugger.dr(0), 0x3Cu);
}

class ProgramTest : public VectorCoreTest {
 protected:
  static constexpr std::uint32_t kCounter = 0x800;
  // 0: r2 += 1; 4: store r2; 8: load r3; 12: branch 0.
  ProgramTest() {
    tap.core(0).halted = true;  // its program would share the counter
    tap.load_program(0, {Instruction::add(2, 1), Instruction::store(2, kCounter),
                         Instruction::load(3, kCounter), Instruction::branch(0)});
  }
  void run_and_wait(unsigned instructions = 100) {
    // Code 18 only clears the halt; the instructions run in run_for. The limit matters because the
    // program loops forever unless something stops it.
    debugger.ir(18);
    tap.run_for(instructions);
  }
};

TEST_F(ProgramTest, StepExecutesOneInstructionOfAHaltedCore) {
  // Sent while the core runs, so it is ignored and the PC stays at 0.
  debugger.ir(20);
  EXPECT_EQ(core.pc, 0u) << "a running core does not step";
  debugger.ir(17);
  // The PC after add, store, load and branch. By then r2 is 1, was stored, and was loaded back
  // into r3.
  for (std::uint32_t pc : {4u, 8u, 12u, 0u}) {
    debugger.ir(20);
    EXPECT_EQ(core.pc, pc);
    EXPECT_TRUE(core.halted);
    EXPECT_EQ(core.last_halt, HaltReason::step);
  }
  EXPECT_EQ(core.scalar[3], 1u);
}

TEST_F(ProgramTest, ABreakpointStopsBeforeItsInstruction) {
  debugger.ir(17);
  debugger.set_address(8);
  // 32 + 4 · 2 is 40. The core stops with the PC at 8 before the load, so r3 is still 0.
  debugger.ir(40);  // breakpoint 2
  run_and_wait();
  EXPECT_TRUE(core.halted);
  EXPECT_EQ(core.last_halt, HaltReason::breakpoint);
  EXPECT_EQ(core.pc, 8u);
  EXPECT_EQ(core.scalar[3], 0u);
}

TEST_F(ProgramTest, WatchpointsStopAfterTheAccessOfTheirKind) {
  struct Case {
    unsigned code;
    std::uint32_t stop_pc;
  };
  // 177 watches writes with comparator 3: the store at 4 completes and the PC shows 8. 144 watches
  // reads with comparator 1: the store passes and the load at 8 stops with the PC at 12.
  for (const Case& c : {Case{128 + 16 * 3 + 1, 8}, Case{128 + 16 * 1, 12}}) {
    SCOPED_TRACE(c.code);
    debugger.ir(17);
    // Both are put back for the second round; the write watchpoint of the first would otherwise
    // stop the store again.
    core.pc = 0;
    core.watchpoints = {};
    // One byte past the counter, to show that matching is by word.
    debugger.set_address(kCounter + 1);
    debugger.ir(c.code);
    run_and_wait();
    EXPECT_EQ(core.last_halt, HaltReason::watchpoint);
    EXPECT_EQ(core.pc, c.stop_pc);
  }
}

TEST_F(ProgramTest, ABreakpointClearClearsTheWatchpointOfItsNumberToo) {
  debugger.ir(17);
  debugger.set_address(12);
  debugger.ir(36);  // breakpoint 1
  debugger.set_address(kCounter);
  // 145 sets watchpoint 1 for writes. Code 38, which is 32 + 4 · 1 + 2, then clears both
  // comparators numbered 1.
  debugger.ir(128 + 16 * 1 + 1);
  debugger.ir(38);
  EXPECT_FALSE(core.breakpoints[1].has_value());
  EXPECT_FALSE(core.watchpoints[1].has_value());
  debugger.set_address(kCounter);
  debugger.ir(128 + 16 * 2 + 1);
  EXPECT_EQ(core.watchpoints[2], (Watchpoint{kCounter, true}));
}

TEST_F(ProgramTest, ARunningCoreMovesAtEveryDebugInstruction) {
  VectorCoreConfig config = quiet_config();
  config.instructions_per_access = 3;
  VectorCoreTap busy(config);
  busy.load_program(0, {Instruction::add(2, 1), Instruction::branch(0)});
  Debugger d{busy, 0};
  // The first access runs add, branch, add and the second branch, add, branch: three adds, so r2
  // is 3.
  d.ir(3);
  d.ir(3);
  EXPECT_EQ(busy.core(0).scalar[2], 3u);
}

TEST_F(ProgramTest, AnAddressWithoutAnInstructionStopsTheCore) {
  debugger.ir(17);
  // The program covers only 0 to 12. The lookup fails before the PC advances, so it still reads
  // 0x40.
  core.pc = 0x40;
  run_and_wait();
  EXPECT_EQ(core.last_halt, HaltReason::end_of_program);
  EXPECT_EQ(core.pc, 0x40u);
}

TEST_F(ProgramTest, AReleasedResetRestartsEveryCoreRunningFromTheResetPc) {
  debugger.ir(17);
  core.scalar[5] = 5;
  debugger.set_address(4);
  // Breakpoint 0 at address 4. If it outlived the reset, the run below would stop before the store
  // and r3 would stay 0.
  debugger.ir(32);
  tap.hold_in_reset(true);
  // No core is selected during reset, so the status scan captures 0 although the core was halted
  // before.
  EXPECT_FALSE(debugger.halted());
  tap.hold_in_reset(false);
  EXPECT_FALSE(core.halted);
  EXPECT_EQ(core.scalar[5], 0u);
  EXPECT_FALSE(core.breakpoints[0].has_value());
  // The loaded program survives the reset. Five instructions are add, store, load, branch, add.
  // Core 0 is released too and writes the same counter, but each core runs its five in one go, so
  // core 1 loads back its own 1.
  tap.run_for(5);
  EXPECT_EQ(core.scalar[3], 1u) << "running the program from 0";
}

}  // namespace
