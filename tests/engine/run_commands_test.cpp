// The run and wait commands on the emulated M4 running kvfw_m4: runs that end
// at the firmware's breakpoint instruction, by the abort key or by the run
// time-out; steps checked against arm-none-eabi-objdump; TRACE, TIME and
// BGND_TIME.
#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <regex>
#include <string>

#include "kv/debugcore_api.h"
#include "kv/engine/session_flags.h"
#include "kvfw/firmware.h"
#include "run_fixture.h"

namespace enginetest {
namespace {

// Only the opening words of the time-out report are matched, so the checks do not depend on what
// follows them.
constexpr const char* kStillRunning = "The target is still running after";

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
// which a plain char can hold.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class RunCommandTest : public RunTest {
 protected:
  // The PC at the first instruction of kvfw_two_halfwords, returning to kvfw_breakpoint.
  void enter_two_halfwords() {
    run("PC " + hex(KVFW_M4_TWO_HALFWORDS));
    // Bit 0 marks a Thumb return address. Without it the function's return would fault on a
    // Cortex-M instead of reaching the breakpoint instruction.
    run("R14 " + hex(KVFW_M4_BREAKPOINT | 1));
  }
};

TEST_F(RunCommandTest, GoRunsUntilTheFirmwareHaltsOnItsBreakpointInstruction) {
  enter_main_loop();
  // Set before GO, because run() returns only when the wait has ended; the loop then finds the
  // flag and goes to its breakpoint instruction.
  set_break_flag();
  EXPECT_EQ(run("GO"), KV_COMMAND_EXECUTED_REFRESH);
  EXPECT_TRUE(t.core_halted());
  EXPECT_EQ(core_pc(), KVFW_M4_BREAKPOINT);
  // The firmware has cleared the flag by the time it halts, so one setting gives one halt.
  EXPECT_EQ(peek_long(KVFW_M4_BREAK_FLAG), 0u);
  EXPECT_EQ(t.output_lines_with("Waiting for keystroke or breakpoint ..."), 1);
  EXPECT_FALSE(kv::engine::run_in_progress());
}

TEST_F(RunCommandTest, StepExecutesTheInstructionsObjdumpLists) {
  const std::vector<std::uint32_t> listed = objdump_instruction_addresses("kvfw_two_halfwords");
  if (listed.empty()) GTEST_SKIP() << "arm-none-eabi-objdump is missing";
  // The function has three instructions: two steps end on the last one, and a third executes the
  // return and lands on KVFW_M4_BREAKPOINT.
  ASSERT_EQ(listed.size(), 3u);
  struct Case {
    const char* line;
    std::uint32_t expected_pc;
  } cases[] = {
      {"STEP", listed[1]},     {"STEP 1", listed[1]},       {"STEP 2", listed[2]},
      {"STEP XYZ", listed[1]}, {"T 3", KVFW_M4_BREAKPOINT}, {"STEP 0", KVFW_M4_BREAKPOINT},
  };
  for (const Case& c : cases) {
    // STEP 0 must stay last, after "T 3": it starts where that case ended and has to leave the PC
    // there. The others start again at the first instruction; a count that is no number, as in
    // "STEP XYZ", steps once.
    if (c.line != std::string("STEP 0")) enter_two_halfwords();
    EXPECT_EQ(run(c.line), KV_COMMAND_EXECUTED_REFRESH) << c.line;
    EXPECT_TRUE(t.core_halted()) << c.line;
    EXPECT_EQ(core_pc(), c.expected_pc) << c.line;
  }
}

TEST_F(RunCommandTest, StepTilAndGotilRomStopAtTheirAddress) {
  const std::vector<std::uint32_t> listed = objdump_instruction_addresses("kvfw_two_halfwords");
  if (listed.empty()) GTEST_SKIP() << "arm-none-eabi-objdump is missing";
  enter_two_halfwords();
  run("STEPTIL " + hex(listed[2]));
  EXPECT_EQ(core_pc(), listed[2]);

  enter_two_halfwords();
  run("GOTILROM " + hex(KVFW_M4_BREAKPOINT));
  EXPECT_EQ(core_pc(), KVFW_M4_BREAKPOINT);
  // Three instructions lie between the function's entry and the breakpoint, the return included.
  EXPECT_EQ(t.output_lines_with("3 steps were executed."), 1);

  // Clears the earlier report, so the next count belongs to the command without an address, which
  // steps nowhere.
  t.host().clear_output();
  run("GOTILROM");
  EXPECT_EQ(t.output_lines_with("0 steps were executed."), 1);
  EXPECT_EQ(core_pc(), KVFW_M4_BREAKPOINT);
}

TEST_F(RunCommandTest, GotilStopsWhereTheFirmwareGoesAndFreesItsComparator) {
  EXPECT_EQ(run("GOTIL " + hex(KVFW_M4_ADD)), KV_COMMAND_EXECUTED_REFRESH);
  EXPECT_TRUE(t.core_halted());
  EXPECT_EQ(core_pc(), KVFW_M4_ADD);
  EXPECT_EQ(t.output_lines_with("Waiting for keystroke or gotil location reached ..."), 1);
  // The six comparators sit four bytes apart, from 0xE0002008 to 0xE000201C. Bit 0 enables one, so
  // it must be clear in each of them, or GOTIL has left its stop address armed.
  constexpr std::uint32_t kFpComp0 = 0xE0002008;
  for (std::uint32_t n = 0; n < 6; ++n) {
    std::uint32_t comparator = 0;
    ASSERT_TRUE(t.probe().core().read(kFpComp0 + 4 * n, 4, comparator));
    EXPECT_EQ(comparator & 1, 0u) << "FP_COMP" << n;
  }
}

// DUMP_TRACE lists the ring newest first, each PC with its instruction.
TEST_F(RunCommandTest, TraceRecordsEveryPcItPassesForDumpTrace) {
  const std::vector<ListedInstruction> listed = objdump_instructions("kvfw_two_halfwords");
  if (listed.empty()) GTEST_SKIP() << "arm-none-eabi-objdump is missing";
  ASSERT_EQ(listed.size(), 3u);
  // TRACE takes its start address as a parameter, so only the return address is set here.
  run("R14 " + hex(KVFW_M4_BREAKPOINT | 1));
  run("TRACE " + hex(listed[0].address) + " " + hex(listed[2].address));
  EXPECT_EQ(core_pc(), listed[2].address);
  EXPECT_EQ(t.output_lines_with("Press F7 to view trace buffer."), 1);
  t.host().clear_output();
  run("DUMP_TRACE");
  const int first = t.first_output_line_with("Dump of trace buffer.");
  ASSERT_GE(first, 0);
  const std::vector<std::string>& lines = t.host().output();
  // The heading and three entries must be there before they are indexed: first + 1 to first + 3.
  ASSERT_GE(lines.size(), static_cast<std::size_t>(first) + 4);
  for (std::size_t n = 0; n < 3; ++n) {
    // Turns the listing around: entry 0 is the last instruction, listed[2], and entry 2 is
    // listed[0].
    const ListedInstruction& expected = listed[2 - n];
    const std::string line = lower(lines[first + 1 + n]);
    // Both sides are put in lower case because the hex digits may differ in case. Six zeros give
    // eight digits only while the address has two, as 0xF0 does.
    EXPECT_NE(line.find(lower("000000" + hex(expected.address))), std::string::npos) << line;
    EXPECT_NE(line.find(expected.mnemonic), std::string::npos) << line;
  }
}

// kvfw_m4 never halts unless its flag is set: each wait ends by the abort key
// (the core halted) or by the time-out (the core left running, as reported).
TEST_F(RunCommandTest, AWaitForAFirmwareThatNeverHaltsEndsByTheAbortKeyOrTheTimeOut) {
  enter_main_loop();
  struct Aborted {
    std::string line;
    const char* waiting_text;
  } aborted[] = {
      {"GO", "Waiting for keystroke or breakpoint"},
      {"TIME", "Waiting for keystroke or breakpoint"},
      {"GOTIL " + hex(KVFW_M4_DEFAULT_HANDLER), "Waiting for keystroke or gotil"},
      {"BGND_TIME 5", "Recording time"},
  };
  for (const Aborted& c : aborted) {
    const std::string& line = c.line;
    t.host().clear_output();
    // Armed before the command, since run() blocks: the key has to come from within the output
    // callback, once the waiting text appears.
    abort_when_output_holds(c.waiting_text);
    EXPECT_EQ(run(line), KV_COMMAND_EXECUTED_REFRESH) << line;
    EXPECT_EQ(t.output_lines_with("Aborted by user."), 1) << line;
    EXPECT_TRUE(t.core_halted()) << line;
    EXPECT_FALSE(kv::engine::run_in_progress()) << line;
  }
  // Takes the observer away, so that the waits below end by the time-out and not by the key.
  t.records().on_output(nullptr);
  set_run_wait_timeout_ms(50);
  for (const std::string& line : {std::string("GO"), std::string("TIME"),
                                  "GOTIL " + hex(KVFW_M4_DEFAULT_HANDLER), std::string("WAITFORFREEZE")}) {
    // WAITFORFREEZE only waits, so the core must already run; the other commands start it
    // themselves.
    if (line == "WAITFORFREEZE") {
      ASSERT_EQ(target_resume(), 1);
    }
    t.host().clear_output();
    const std::int64_t start = t.clock().now();
    run(line);
    EXPECT_EQ(t.output_lines_with(kStillRunning), 1) << line;
    // The clock counts microseconds, so the 50 ms limit is 50'000 here.
    EXPECT_GE(t.clock().now() - start, 50'000) << line;
    EXPECT_FALSE(t.core_halted()) << line;
    EXPECT_EQ(t.output_lines_with("Total time"), 0) << line;
    EXPECT_EQ(target_running(), 1) << line;
    // The time-out leaves the core running, and the next command has to start from a halted one.
    ASSERT_EQ(target_halt(), 1) << line;
    EXPECT_TRUE(t.core_halted()) << line;
  }
}

TEST_F(RunCommandTest, TimeReportsTheRunInMilliseconds) {
  enter_main_loop();
  set_break_flag();
  run("TIME");
  EXPECT_EQ(core_pc(), KVFW_M4_BREAKPOINT);
  // Also guards the index below, which needs a matching line.
  ASSERT_EQ(t.output_lines_with(" mSec."), 1);
  const std::regex total(R"(Total time > \d+\.\d{3}mS mSec\.)");
  EXPECT_TRUE(std::regex_search(t.host().output()[t.first_output_line_with(" mSec.")], total));
}

// Each reading of the clock moves it by 80 minutes: the run is longer than a
// 32-bit microsecond count holds, and the report still shows all of it.
TEST_F(RunCommandTest, TimeReportsRunsLongerThan72Minutes) {
  enter_main_loop();
  set_break_flag();
  // A single clock reading adds 80 minutes, so a shorter limit would end the wait before the halt
  // is seen. The largest value allows about 24.8 days.
  set_run_wait_timeout_ms(std::numeric_limits<std::int32_t>::max());
  // 4'800'000'000 microseconds, above the 4'294'967'295 that 32 bits hold. The LL keeps the
  // product itself from overflowing an int.
  constexpr std::int64_t kStep = 80LL * 60 * 1'000'000;
  t.clock().set_auto_advance(kStep);
  run("TIME");
  t.clock().set_auto_advance(0);
  const int line = t.first_output_line_with("Total time > ");
  ASSERT_GE(line, 0);
  const std::string& text = t.host().output()[line];
  // Skips the ">" and the blank after it; the conversion stops at the decimal point, leaving whole
  // milliseconds.
  const std::uint64_t ms = std::stoull(text.substr(text.find('>') + 2));
  EXPECT_GE(ms, static_cast<std::uint64_t>(kStep / 1000)) << text;
  // Each reading adds a full step, so the time is a multiple of 4'800'000 ms. One step cut to 32
  // bits would show 505'032 ms and fail both checks.
  EXPECT_EQ(ms % (kStep / 1000), 0u) << text;
  EXPECT_NE(text.find(".000mS mSec."), std::string::npos) << text;
}

TEST_F(RunCommandTest, BgndTimeRecordsEachHaltAndLeavesARunThatDoesNotHaltRunning) {
  enter_main_loop();
  set_break_flag();
  set_run_wait_timeout_ms(50);
  // Asks for two halts but gets one: the firmware clears its flag at the first, so the second run
  // ends by the 50 ms time-out with the core still running.
  run("BGND_TIME 2");
  EXPECT_EQ(t.output_lines_with("First and last times may not be accurate!"), 1);
  const std::regex record("PC=" + std::string("000000") + hex(KVFW_M4_BREAKPOINT) +
                          R"( DELTA_TIME=\d+\.\d{3}mS mSec\.)");
  int records = 0;
  // A match counts as 1, so the sum is the number of recorded halts.
  for (const std::string& line : t.host().output()) records += std::regex_search(line, record);
  EXPECT_EQ(records, 1);
  EXPECT_EQ(t.output_lines_with(kStillRunning), 1);
  EXPECT_FALSE(t.core_halted());
  EXPECT_EQ(target_halt(), 1);
}

TEST_F(RunCommandTest, SourceLevelCommandsNeedDebugInformation) {
  for (const char* line : {"HGO", "HSTEP", "HSTEPFOR"}) {
    t.host().clear_output();
    run(line);
    EXPECT_EQ(t.output_lines_with("Error: No debug information loaded. Use the HLOAD or LOAD command."), 1)
        << line;
  }
  t.host().clear_output();
  run("SS");
  EXPECT_EQ(t.output_lines_with("Source not showing for SS command."), 1);
  EXPECT_TRUE(t.core_halted());
}

TEST_F(RunCommandTest, OddAddressesAreRefusedBeforeAnythingRuns) {
  const std::uint32_t pc_before = core_pc();
  // "GO 100 201" has an even first address and an odd second one: each address is checked before
  // the PC is moved or the core started.
  for (const char* line : {"GO 101", "GO 100 201", "GOTIL 201", "TRACE 101", "GOEXIT 101"}) {
    t.host().clear_output();
    run(line);
    EXPECT_EQ(t.output_lines_with("Attempt to set breakpoint on odd address."), 1) << line;
    EXPECT_TRUE(t.core_halted()) << line;
    EXPECT_EQ(core_pc(), pc_before) << line;
  }
  t.host().clear_output();
  // With no address at all the answer is the general parameter message, not the one about odd
  // addresses.
  run("GOTIL");
  EXPECT_EQ(t.output_lines_with("Unrecognizable or improper parameter value."), 1);
}

}  // namespace
}  // namespace enginetest
