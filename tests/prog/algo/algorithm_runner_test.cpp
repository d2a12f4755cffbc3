// The algorithm runner against the running test algorithm on the emulated
// M4: mailboxes behind buffers A and B, the data command's placement, busy
// buffers, the completion test, time-outs, failures and the user's cancel
// under the fake clock, and the command list into command flags.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "algorithm_memory.h"
#include "algorithm_rig.h"
#include "kv/command_exception.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/command_table.h"

namespace kvtest {
namespace {

using namespace kv::prog::algo;

// A mailbox starts at the first byte behind its buffer, so its address is the buffer address plus
// the buffer size.
constexpr std::uint32_t kMailboxA = KVALGO_RUNNING_BUFFER_A + KVALGO_RUNNING_BUFFER_SIZE;
constexpr std::uint32_t kMailboxB = KVALGO_RUNNING_BUFFER_B + KVALGO_RUNNING_BUFFER_SIZE;
// The Cortex-M debug halting control register. A write takes effect only with the key A05F in its
// upper half; the low bits 3 then enable debug and halt the core.
constexpr std::uint32_t kDhcsr = 0xE000EDF0;

class AlgorithmRunnerTest : public AlgorithmRig {
 protected:
  // The base set-up must come first, because CM reaches the core through the probe that it brings
  // into contact. Every test of this fixture then starts with the running algorithm loaded at base
  // address 0.
  void SetUp() override {
    AlgorithmRig::SetUp();
    ASSERT_EQ(execute("CM " + kRunning + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  }

  // The algorithm stops serving its mailboxes.
  void halt_algorithm() { ASSERT_TRUE(probe.core().write(kDhcsr, 4, 0xA05F0003)); }
  // A failed ASSERT here returns from the helper alone; the calling test records the failure and
  // goes on.
  void set_ram_word(std::uint32_t address, std::uint32_t value) {
    ASSERT_TRUE(probe.core().write(address, 4, value));
  }
  // Takes the bytes straight from the core model, so looking at the result adds nothing to the
  // probe's record of debugger accesses.
  std::vector<std::uint8_t> ram(std::uint32_t address, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_TRUE(probe.core().peek(address, bytes));
    return bytes;
  }
};

// The flags follow the list that the algorithm itself reports, so a command missing from it stays
// off. Resetting the command table must also empty the list, or commands of a dropped module would
// still seem available.
TEST_F(AlgorithmRunnerTest, TheCommandListSetsTheCommandFlags) {
  EXPECT_TRUE(command_listed(kFlashStructureCommand));
  EXPECT_FALSE(command_listed(kBlankCheckWordsCommand));
  using namespace kv::prog;
  for (std::uint16_t active : {kEO, kBR, kBM, kVM, kPM, kPW, kPB, kPR, kEM, kEN, kER, kUN})
    EXPECT_TRUE(command_active(active)) << command_letters(active).view();
  EXPECT_FALSE(command_active(kCP)) << "chip protect is for one unsecure kind of device only";
  EXPECT_FALSE(command_active(kEB)) << "byte-range erase is a classic routine only";
  kv::prog::reset_command_table();
  EXPECT_FALSE(command_listed(kFlashStructureCommand)) << "a dropped module lists nothing";
}

// The core runs here, so the answers come from the algorithm's own code. The second parameter,
// 1234, turns up in the algorithm's clock variable, which shows that the parameters arrived and
// not merely that the status changed.
TEST_F(AlgorithmRunnerTest, CommandsCompleteFailAndReturnTheirResults) {
  AlgorithmResponse response;
  EXPECT_EQ(algorithm_runner().run(kSetClockCommand, {0, 1234}, 1'000'000, response),
            CommandOutcome::completed);
  EXPECT_EQ(ram_word(KVALGO_RUNNING_CLOCK), 1234u);
  EXPECT_EQ(response.buffer_address, KVALGO_RUNNING_BUFFER_A);

  EXPECT_EQ(algorithm_runner().run(kEnableModuleCommand, {}, 1'000'000, response), CommandOutcome::completed);
  EXPECT_EQ(response.result1, 14) << "the command-list count";

  EXPECT_EQ(algorithm_runner().run(77, {}, 1'000'000, response), CommandOutcome::failed)
      << "the algorithm answers FF to a command it does not know";
  EXPECT_EQ(response.status, 0xFF);
  EXPECT_TRUE(algorithm_alive()) << "the algorithm answers the XOR of the two test words";
  // With the core halted no answer can come, so the check has to end by itself and report false.
  halt_algorithm();
  EXPECT_FALSE(algorithm_alive()) << "an algorithm that no longer answers fails the check";
}

// The core is halted so that the mailbox stays as the runner wrote it; a running algorithm would
// put its own status there.
TEST_F(AlgorithmRunnerTest, TheParametersLandInTheMailboxAndTheStatusWordLast) {
  halt_algorithm();
  const std::uint32_t buffer = EXECUTE_RUNNING_ALGORITHM_COMMAND({1, 2, 3, 4, 5, 6, 7}, 0x22);
  ASSERT_EQ(buffer, KVALGO_RUNNING_BUFFER_A);
  // The fifth word carries the command in its top byte, 0x22 becoming 22000000. Parameters 1 to 4
  // go before it and 5 to 7 behind it, and the rest of the 16 words is cleared.
  const std::vector<std::uint32_t> expected = {1, 2, 3, 4, 0x22000000, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};
  for (std::uint32_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(ram_word(kMailboxA + 4 * i), expected[i]) << i;
  const auto& writes = probe.memory_accesses();
  ASSERT_FALSE(writes.empty());
  // An algorithm polling the status word may start as soon as it changes, so the parameters have
  // to be in place before it is written.
  EXPECT_TRUE(writes.back().write);
  EXPECT_EQ(writes.back().address, kMailboxA + 16)
      << "the command word is written on its own, after the block";
}

// The top byte of the status word decides: 0A or 05 is a command still in work, 00 and FF are
// free. Buffer A is preferred, B is taken when A is busy, and 0 means that neither can be used.
TEST_F(AlgorithmRunnerTest, StatusZeroOrFfOrTheReadyMarkerIsFreeAnythingElseBusy) {
  halt_algorithm();
  struct Case {
    std::uint32_t a, b, chosen;
  };
  const Case cases[] = {
      {0x00000000, 0x05000000, KVALGO_RUNNING_BUFFER_A},
      {0xFF000000, 0x05000000, KVALGO_RUNNING_BUFFER_A},
      {0x00FF0000, 0x05000000, KVALGO_RUNNING_BUFFER_A},
      {0x0A000000, 0x00000000, KVALGO_RUNNING_BUFFER_B},
      {0x0A000000, 0x01000000, 0},
  };
  for (const Case& c : cases) {
    set_ram_word(kMailboxA + 16, c.a);
    set_ram_word(kMailboxB + 16, c.b);
    EXPECT_EQ(choose_command_buffer(), c.chosen) << std::hex << c.a << " " << c.b;
  }
  // The record is emptied so that it holds this one attempt. Reads are allowed, since the status
  // words must be looked at, but a write could disturb a command in work.
  probe.clear_memory_accesses();
  EXPECT_EQ(EXECUTE_RUNNING_ALGORITHM_COMMAND({}, kSetClockCommand), 0u);
  for (const auto& access : probe.memory_accesses()) EXPECT_FALSE(access.write) << "nothing is sent";
}

// A second buffer address of 0 stands for an algorithm with one buffer. The runner must then give
// up with 0 and not look for a mailbox relative to address 0.
TEST_F(AlgorithmRunnerTest, WithoutBufferBTheBusyBufferAMeansNoCommand) {
  halt_algorithm();
  loaded_algorithm().module.second_buffer_address = 0;
  set_ram_word(kMailboxA + 16, 0x0A000000);
  EXPECT_EQ(EXECUTE_RUNNING_ALGORITHM_COMMAND({}, kSetClockCommand), 0u);
}

// Both a short and a full block must end where the mailbox begins. A block of 16 bytes starts at
// the mailbox address less 16, a full one at the start of buffer A, and data and mailbox can then
// go out as one range.
TEST_F(AlgorithmRunnerTest, DataGoesRightBeforeTheMailboxInOneWrite) {
  halt_algorithm();
  auto& module = loaded_algorithm().module;
  module.base_address = 0x10000;
  for (std::uint32_t count : {16u, KVALGO_RUNNING_BUFFER_SIZE}) {
    // The halted algorithm leaves 0A in the status word after the first pass. Without this, buffer
    // A would count as busy in the second pass and the command would not go there.
    set_ram_word(kMailboxA + 16, 0);
    std::vector<std::uint8_t> data(count);
    std::iota(data.begin(), data.end(), std::uint8_t{7});
    probe.clear_memory_accesses();
    ASSERT_EQ(EXECUTE_RUNNING_ALGORITHM_COMMAND(data.data(), 0x10040, static_cast<std::int32_t>(count),
                                                kProgramBytesCommand),
              KVALGO_RUNNING_BUFFER_A);
    const std::uint32_t data_address = kMailboxA - count;
    EXPECT_EQ(ram(data_address, count), data);
    // User address 10040 less base 10000 plus module start 0 gives 40.
    EXPECT_EQ(ram_word(kMailboxA), 0x40u) << "the module address: user address - base + module start";
    EXPECT_EQ(ram_word(kMailboxA + 4), count);
    EXPECT_EQ(ram_word(kMailboxA + 8), data_address);
    EXPECT_EQ(ram_word(kMailboxA + 16), 0x0A000000u);
    // The lowest and highest written addresses bound the whole transfer: nothing may be touched
    // below the data or behind the mailbox.
    std::uint32_t lowest = 0xFFFFFFFF;
    std::uint32_t highest = 0;
    for (const auto& access : probe.memory_accesses()) {
      if (!access.write) continue;
      lowest = std::min(lowest, access.address);
      highest = std::max(highest, access.address);
    }
    EXPECT_EQ(lowest, data_address);
    EXPECT_LT(highest, kMailboxA + kMailboxBytes);
  }
  // Buffer A is freed again, so the refusals below come from the arguments: one byte too many, a
  // length of zero, and no data.
  set_ram_word(kMailboxA + 16, 0);
  std::vector<std::uint8_t> too_long(KVALGO_RUNNING_BUFFER_SIZE + 1);
  EXPECT_EQ(EXECUTE_RUNNING_ALGORITHM_COMMAND(
                too_long.data(), 0x10000, static_cast<std::int32_t>(too_long.size()), kProgramBytesCommand),
            0u);
  EXPECT_EQ(EXECUTE_RUNNING_ALGORITHM_COMMAND(too_long.data(), 0x10000, 0, kProgramBytesCommand), 0u);
  EXPECT_EQ(EXECUTE_RUNNING_ALGORITHM_COMMAND(nullptr, 0x10000, 4, kProgramBytesCommand), 0u);
}

TEST_F(AlgorithmRunnerTest, AStatusThatNeverComesTimesOutOnTheFakeClock) {
  halt_algorithm();
  // Just below the 32-bit tick's wrap: the wait must not end at once there.
  sandbox.clock.set((std::int64_t{1} << 32) - 1000);
  // The clock stands 1000 us before 2^32, so a 32-bit deadline 3,000,000 us ahead wraps to
  // 2,999,000. Comparing tick and deadline directly would find the time already over.
  const std::int64_t start = sandbox.clock.now();
  const std::uint32_t buffer = EXECUTE_RUNNING_ALGORITHM_COMMAND({}, kSetClockCommand);
  AlgorithmResponse response;
  // True means timed out. The status still holds the command number, because nothing answered.
  EXPECT_TRUE(WAIT_FOR_COMMAND_COMPLETE_OR_KEY_DELAY_WITH_TIMEOUT(buffer, 3'000'000, response));
  EXPECT_GE(sandbox.clock.now() - start, 3'000'000);
  EXPECT_EQ(response.status, kSetClockCommand);
}

// The wait returns false although the command is unfinished, so a caller must look at the status
// as well to tell a cancel from a completed command. The elapsed time lies between the grace time
// of 2 s and the time-out of 60 s.
TEST_F(AlgorithmRunnerTest, ACancelWaitsTheGraceTimeAndIsNoTimeOut) {
  halt_algorithm();
  const std::uint32_t buffer = EXECUTE_RUNNING_ALGORITHM_COMMAND({}, kSetClockCommand);
  kv::prog::raise_abort_requests(1);
  const std::int64_t start = sandbox.clock.now();
  AlgorithmResponse response;
  EXPECT_FALSE(WAIT_FOR_COMMAND_COMPLETE_OR_KEY_DELAY_WITH_TIMEOUT(buffer, 60'000'000, response));
  EXPECT_GE(sandbox.clock.now() - start, 2'000'000);
  EXPECT_LT(sandbox.clock.now() - start, 60'000'000);
  EXPECT_EQ(response.status, kSetClockCommand) << "the unfinished command shows its number";
  EXPECT_TRUE(shown(" Canceling ... "));
  // The abort request is shared state outside the fixture; left standing, it could cancel waits
  // that come later.
  kv::prog::clear_abort_requests();
}

// The runner judges a command by the status its wait read last.
TEST_F(AlgorithmRunnerTest, TheRunnerTellsACancelledAndATimedOutCommandFromACompletedOne) {
  halt_algorithm();
  AlgorithmResponse response;
  EXPECT_EQ(algorithm_runner().run(kSetClockCommand, {}, 1'000'000, response), CommandOutcome::timed_out);
  // Buffer A still holds the unfinished command: the next one goes to buffer B.
  kv::prog::raise_abort_requests(1);
  EXPECT_EQ(algorithm_runner().run(kSetClockCommand, {}, 60'000'000, response), CommandOutcome::cancelled);
  EXPECT_EQ(response.status, kSetClockCommand);
  kv::prog::clear_abort_requests();
}

TEST_F(AlgorithmRunnerTest, AFailureCommandThatNeverFinishesEndsTheLineWith72) {
  halt_algorithm();
  // The time-out is cut to 1 s before the command is sent. The halted core cannot finish it, so
  // the wait runs out and the failure leaves as an exception, with the module deselected.
  loaded_algorithm().options.running_timeout_us = 1'000'000;
  EXPECT_THROW(run_failure_command(), kv::CommandException);
  EXPECT_EQ(kv::prog::programming_error_code(), 72);
  EXPECT_TRUE(shown("Error! Last command failed."));
  EXPECT_FALSE(loaded_algorithm().module.module_selected) << "the module must be chosen again";
}

// Takes the base set-up as it is, so no algorithm is loaded until the test gives its own CM.
class ClassicRunnerTest : public AlgorithmRig {};

TEST_F(ClassicRunnerTest, AClassicAlgorithmIsNotDrivenThroughAMailbox) {
  ASSERT_EQ(execute("CM " + kClassic + " 0"), 0);
  // CM itself writes code and data to the target. Its accesses are dropped here so that the last
  // check covers the two refused calls alone.
  probe.clear_memory_accesses();
  EXPECT_EQ(EXECUTE_RUNNING_ALGORITHM_COMMAND({}, kSetClockCommand), 0u);
  AlgorithmResponse response;
  EXPECT_FALSE(TEST_FOR_COMPLETE(KVALGO_RUNNING_BUFFER_A, response));
  EXPECT_TRUE(shown("ERROR 3B9D47C2"));
  EXPECT_TRUE(probe.memory_accesses().empty());
}

}  // namespace
}  // namespace kvtest
