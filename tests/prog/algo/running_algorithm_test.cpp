// CM with the running test algorithm on the emulated M4: the header found
// after the table key, the mailboxes prepared, the algorithm started in
// Unicorn and waited for until its buffers are ready, then enabled through
// its mailbox with commands 1 and 14, and asked for the flash, protection
// and access structures, which it reads from the emulated flash controller. Its erase,
// program and blank check commands drive that controller. The mailbox
// commands go through the algorithm runner; the algorithm itself is real
// code on the emulated core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "algorithm_memory.h"
#include "algorithm_rig.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/flash_block_lists.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/prog/arm/target_operations.h"

namespace kvtest {
namespace {

using kv::prog::algo::loaded_algorithm;

// Loads an algorithm file with CM, then compares the engine's shared state, the shown text, target
// RAM and the flash controller's trace with what the model holds. CM loads, starts and enables the
// algorithm in one go, so the tests that use the mailbox afterwards first assert that it returned
// 0. From there they send commands through the runner, or write the mailbox words themselves where
// the timing matters. Flash settings that the engine should report are made on the model before
// CM, because the structures are read during the enable.
class RunningAlgorithm : public AlgorithmRig {
 protected:
  using AlgorithmRig::AlgorithmRig;

  // The sector list the flash structure filled, as the model's sectors.
  static std::vector<kvemu::cortex_m::FlashController::Sector> listed_sectors() {
    // The engine keeps each sector's last address and the model its size, so 0x4000 to 0x7FFF
    // becomes start 0x4000 and size 0x4000.
    std::vector<kvemu::cortex_m::FlashController::Sector> sectors;
    for (const auto& sector : kv::prog::algo::flash_sectors())
      sectors.push_back({sector.start, sector.end - sector.start + 1});
    return sectors;
  }

  // Each call hands the same last_response to the runner, so a result has to be looked at before
  // the next command is sent.
  kv::prog::algo::CommandOutcome command(std::int32_t number, kv::prog::algo::CommandParameters parameters) {
    return kv::prog::algo::algorithm_runner().run(number, parameters, 2'000'000, last_response);
  }

  kv::prog::algo::AlgorithmResponse last_response;
};

TEST_F(RunningAlgorithm, CmReportsTheFlashModelsSectorsAndItsProtection) {
  // Sector 4 is the first one after the four of 0x4000 bytes, so it covers 0x10000 to 0x1FFFF, the
  // block expected below.
  flash().set_protected(4, true);
  ASSERT_EQ(execute("CM " + kRunning + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_EQ(listed_sectors(), flash().sectors()) << "the runs of equal sectors, sector by sector";
  EXPECT_EQ(kv::prog::algo::protected_blocks(), (kv::prog::algo::FlashBlockList{{0, 0x10000, 0x1FFFF}}))
      << "a clear bit for the protected 64 KiB sector";
  EXPECT_TRUE(shown("Flash Protection Enabled blocks ... "));
  EXPECT_TRUE(shown("   block 00010000-0001FFFF"));
}

TEST_F(RunningAlgorithm, CmReportsTheModelsAccessControlledSectorsAsInaccessible) {
  // Sectors 1 and 5 do not touch each other, so they must come out as two separate blocks with the
  // bounds of their sectors.
  flash().set_access_controlled(1, true);
  flash().set_access_controlled(5, true);
  ASSERT_EQ(execute("CM " + kRunning + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  const std::uint32_t kind = kv::prog::algo::kFlashAccessControlled;
  EXPECT_EQ(kv::prog::algo::inaccessible_blocks(),
            (kv::prog::algo::FlashBlockList{{kind, 0x4000, 0x7FFF}, {kind, 0x20000, 0x3FFFF}}));
  EXPECT_TRUE(kv::prog::algo::protected_blocks().empty());
  EXPECT_TRUE(shown("Inaccessible blocks ... "));
  EXPECT_TRUE(shown("   block 00004000-00007FFF : Flash Access Control Enabled"));
  EXPECT_TRUE(shown("   block 00020000-0003FFFF : Flash Access Control Enabled"));
}

// The lengths come from target RAM: the engine takes no more than its
// buffer (16 KiB, 256 bytes for the access structure) and no record it
// cannot read, and the module is not enabled.
TEST_F(RunningAlgorithm, AStructureTheEngineCannotTakeWholeFailsTheEnable) {
  struct Case {
    const char* what;
    std::uint32_t padding;  // bytes the algorithm adds to the lengths it reports
    std::uint32_t word_after_sector_runs;
    std::string reason;
    std::string failure;
  };
  // The padding is added to the true lengths. The sector runs take 48 bytes, and 48 + 0x4000 is
  // 16432. With 0x100 the flash structure still fits, and the access structure becomes 84 + 256 =
  // 340 bytes. With 4 the flash structure is 52 bytes long, so the word at offset 0x30 is taken as
  // one more record, and 7 is no known tag.
  const Case cases[] = {
      {"a flash structure beyond 16 KiB", 0x4000, 0,
       "Structure of 16432 bytes is longer than its buffer of 16384 bytes.", "GET FLASH STRUCTURE failed."},
      {"an access structure beyond 256 bytes", 0x100, 0,
       "Structure of 340 bytes is longer than its buffer of 256 bytes.", "GET INACESSIBLE STRUCTURE failed."},
      {"a word that is no record tag", 4, 7, "Structure record at offset $00000030: unknown record tag.",
       "GET FLASH STRUCTURE failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Output and error code outlast a failed CM, so both are cleared to make sure that what is
    // checked below comes from this case.
    sandbox.host.clear_output();
    prog_clear_programming_error();
    // Written before CM, because the algorithm reports its structures during the enable. This
    // works only as long as loading the file leaves the word alone.
    ASSERT_TRUE(probe.core().write(KVALGO_REPORT_PADDING, 4, c.padding));
    // Three sector runs of 16 bytes; the structure area is not part of the code image.
    ASSERT_TRUE(probe.core().write(KVALGO_RUNNING_STRUCTURE + 48, 4, c.word_after_sector_runs));
    EXPECT_EQ(execute("CM " + kRunning + " 0"), 24);
    EXPECT_TRUE(shown(c.reason)) << ::testing::PrintToString(sandbox.host.output());
    EXPECT_TRUE(shown(c.failure));
    EXPECT_FALSE(loaded_algorithm().module.module_selected);
  }
  // The 7 from the last case is still in RAM, but with no padding the reported 48 bytes end just
  // before it, so the same file enables again.
  ASSERT_TRUE(probe.core().write(KVALGO_REPORT_PADDING, 4, 0));
  prog_clear_programming_error();
  EXPECT_EQ(execute("CM " + kRunning + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_EQ(listed_sectors(), flash().sectors());
}

// 32 sectors of 0x2000 bytes make 0x40000 bytes, the same flash size as in the other tests, so
// only the layout changes. The algorithm file stays the same too, which shows that the sectors
// come from the controller and not from a table in the file.
kvemu::cortex_m::CoreConfig uniform_flash() {
  kvemu::cortex_m::CoreConfig core = algorithm_m4();
  core.flash_controller->sectors = {{32, 0x2000}};
  return core;
}

class RunningAlgorithmOnUniformFlash : public RunningAlgorithm {
 protected:
  RunningAlgorithmOnUniformFlash() : RunningAlgorithm(uniform_flash()) {}
};

TEST_F(RunningAlgorithmOnUniformFlash, ReportsWhateverLayoutTheModelHas) {
  ASSERT_EQ(execute("CM " + kRunning + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_EQ(listed_sectors(), flash().sectors());
  EXPECT_EQ(kv::prog::algo::flash_sectors().size(), 32u);
  EXPECT_TRUE(kv::prog::algo::protected_blocks().empty());
}

TEST_F(RunningAlgorithm, ItsCommandsEraseProgramAndBlankCheckThroughTheFlashController) {
  using kv::prog::algo::CommandOutcome;
  ASSERT_EQ(execute("CM " + kRunning + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  const std::vector<std::uint8_t> data = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
  // The seven bytes stay in buffer A for all the steps below, which pick from them by address:
  // buffer + 6 is the byte 0x70.
  kv::prog::algo::algorithm_target().write_block(KVALGO_RUNNING_BUFFER_A, 7, data.data());
  // Protected only after CM has read the protection structure, so the engine's own list does not
  // hold this sector and cannot be what makes the steps below fail.
  flash().set_protected(5, true);
  flash().clear_trace();
  const auto buffer = static_cast<std::int32_t>(KVALGO_RUNNING_BUFFER_A);
  struct Step {
    const char* what;
    std::int32_t command;
    kv::prog::algo::CommandParameters parameters;
    CommandOutcome outcome;
  };
  // The order matters, since each step works on the flash the earlier ones left. The seven bytes
  // make the second blank check fail. Writing 0x70 over the 0x10 at 0x4002 would need bits 5 and 6
  // to go from 0 to 1, which only an erase can do. The range 0x4100 to 0x4101 erases its whole
  // sector, so the programmed bytes at 0x4002 are gone again for the third blank check.
  const Step steps[] = {
      {"blank check of erased flash", 5, {0x4000, 0x100}, CommandOutcome::completed},
      {"program words from buffer A", 11, {0x4002, 7, buffer}, CommandOutcome::completed},
      {"blank check over them", 5, {0x4000, 0x100}, CommandOutcome::failed},
      {"a bit from 0 to 1", 10, {0x4002, 1, buffer + 6}, CommandOutcome::failed},
      {"into a protected sector", 11, {0x20000, 4, buffer}, CommandOutcome::failed},
      {"erase range in one sector", 30, {0x4100, 0x4101}, CommandOutcome::completed},
      {"erase range backwards", 30, {0x4101, 0x4100}, CommandOutcome::failed},
      {"blank check after the erase", 5, {0x4000, 0x400}, CommandOutcome::completed},
      {"erase module over the protected sector", 9, {0, 0x40000}, CommandOutcome::failed},
      {"liveness", 2, {0x0F0F0F0F, 0x3C3C3C3C}, CommandOutcome::completed},
      {"an unknown command", 77, {}, CommandOutcome::failed},
  };
  // Nine bytes from 0x4001 take in one byte on each side of the seven programmed, so the 0xFF at
  // both ends shows that nothing was written outside the range.
  std::vector<std::uint8_t> programmed(9);
  for (const Step& step : steps) {
    EXPECT_EQ(command(step.command, step.parameters), step.outcome) << step.what;
    // Looked at right after the step that programs, because a later step erases the sector. The
    // outcome tells this step from the other one with command 11, which is refused.
    if (step.command == 11 && step.outcome == CommandOutcome::completed) {
      ASSERT_TRUE(probe.core().peek(0x4001, programmed));
    }
    if (step.command == 2) {
      EXPECT_EQ(last_response.result1, 0x33333333) << "the XOR of its two words";
    }
  }
  EXPECT_EQ(programmed, (std::vector<std::uint8_t>{0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0xFF}));

  std::vector<std::uint32_t> erased;
  for (const auto& event : flash().trace()) {
    // Erases that ended with errors are left out, so the list holds the sectors really erased, in
    // order.
    if (event.kind == kvemu::cortex_m::FlashEventKind::erase_sector && event.errors == 0)
      erased.push_back(event.address);
  }
  EXPECT_EQ(erased, (std::vector<std::uint32_t>{0x4000, 0x0, 0x4000, 0x8000, 0xC000, 0x10000}))
      << "the range erase took its sector; the module erase stopped at the protected one";
}

TEST_F(RunningAlgorithm, CmStartsTheAlgorithmAndEnablesItThroughItsMailbox) {
  ASSERT_EQ(execute("CM " + kRunning + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  const auto& module = loaded_algorithm().module;
  EXPECT_EQ(module.header_version, 2);
  EXPECT_EQ(module.module_start, KVALGO_FLASH_BASE);
  EXPECT_EQ(module.module_size, KVALGO_FLASH_SIZE);
  EXPECT_EQ(module.buffer_address, KVALGO_RUNNING_BUFFER_A);
  EXPECT_EQ(module.second_buffer_address, KVALGO_RUNNING_BUFFER_B);
  EXPECT_EQ(module.stack_pointer, KVALGO_RUNNING_STACK);
  // The same fourteen commands are asked for one by one below.
  EXPECT_EQ(module.command_list_count, 14);
  EXPECT_TRUE(module.module_selected);
  EXPECT_EQ(loaded_algorithm().staging_area.size(), KVALGO_RUNNING_BUFFER_SIZE + 64);

  EXPECT_EQ(ram_word(KVALGO_ENABLE_COUNT), 1u) << "the algorithm answered command 1 itself";
  for (std::int32_t listed : {1, 2, 3, 5, 9, 10, 11, 14, 30, 31, 32, 33, 34, 50})
    EXPECT_TRUE(kv::prog::algo::command_listed(listed)) << listed;
  // A number outside the list must be denied, otherwise a lookup that answers yes to everything
  // would pass the loop above.
  EXPECT_FALSE(kv::prog::algo::command_listed(6));
  EXPECT_EQ(ram_word(KVALGO_RUNNING_CLOCK), 0u) << "command 14 carried the clock value (none measured)";
  // The word 16 bytes past the end of a buffer carries the command while one is pending and goes
  // back to 0 once the algorithm is done with it, so 0 here means that buffer A is free.
  EXPECT_EQ(ram_word(KVALGO_RUNNING_BUFFER_A + KVALGO_RUNNING_BUFFER_SIZE + 16), 0u);
  EXPECT_EQ(ram_word(KVALGO_RUNNING_BUFFER_B + KVALGO_RUNNING_BUFFER_SIZE + 16), 0u)
      << "buffer B is ready too";
  EXPECT_FALSE(probe.core().core_halted()) << "the algorithm keeps running between commands";
  EXPECT_TRUE(kv::prog::programming_target_context().running_algorithm_loaded);
  EXPECT_TRUE(shown("Done."));
}

// The trace that shows the pipeline at work: buffer B is written while the
// algorithm programs what buffer A holds, word by word as its bytes are not
// word-aligned in RAM.
TEST_F(RunningAlgorithm, TheTraceShowsBufferBLoadingWhileBufferAPrograms) {
  ASSERT_EQ(execute("CM " + kRunning + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  kv::prog::algo::AlgorithmTarget& target = kv::prog::algo::algorithm_target();
  const std::vector<std::uint8_t> data(KVALGO_RUNNING_BUFFER_SIZE, 0x5A);
  target.write_block(KVALGO_RUNNING_BUFFER_A, KVALGO_RUNNING_BUFFER_SIZE, data.data());
  const std::uint32_t mailbox_a = KVALGO_RUNNING_BUFFER_A + KVALGO_RUNNING_BUFFER_SIZE;
  // The mailbox starts right after the buffer: flash address, byte count, data address, and the
  // command word at offset 16. It is filled by hand because the runner comes back only with a
  // command's outcome, too late to load buffer B alongside.
  target.write_memory(mailbox_a + 0, 4, 0x8000);
  // The data is taken from 2 bytes into the buffer, so the count is 4 less than its size: the last
  // byte read is then still inside, and the count stays a whole number of words.
  constexpr std::uint32_t kCount = KVALGO_RUNNING_BUFFER_SIZE - 4;
  target.write_memory(mailbox_a + 4, 4, kCount);
  target.write_memory(mailbox_a + 8, 4, KVALGO_RUNNING_BUFFER_A + 2);
  flash().clear_trace();
  // Has to be the last mailbox write: the algorithm starts on seeing it and then relies on the
  // address, count and data already being there. The command number sits in the top byte, so 11 is
  // written as 0x0B000000.
  target.write_memory(mailbox_a + 16, 4, 11u << 24);
  target.write_block(KVALGO_RUNNING_BUFFER_B, KVALGO_RUNNING_BUFFER_SIZE, data.data());
  // The word must be back at 0 before the trace is read, otherwise last_program would not yet be
  // the final word.
  ASSERT_TRUE(kv::poll_until(1'000'000, [&] { return target.read_memory(mailbox_a + 16, 4) == 0; }));

  // first_program starts at the largest value so that the first program event replaces it.
  std::uint64_t first_program = ~0ull, last_program = 0, writes_to_b_between = 0;
  for (const auto& event : flash().trace()) {
    if (event.kind != kvemu::cortex_m::FlashEventKind::program) continue;
    EXPECT_EQ(event.errors, 0u);
    first_program = std::min(first_program, event.sequence);
    last_program = std::max(last_program, event.sequence);
  }
  // A second pass is needed because the first and last program events must both be known before a
  // write can be placed between them.
  for (const auto& event : flash().trace()) {
    const bool to_b = event.address >= KVALGO_RUNNING_BUFFER_B &&
                      event.address < KVALGO_RUNNING_BUFFER_B + KVALGO_RUNNING_BUFFER_SIZE;
    if (event.kind == kvemu::cortex_m::FlashEventKind::debugger_write && to_b &&
        event.sequence > first_program && event.sequence < last_program)
      ++writes_to_b_between;
  }
  // Events of all kinds share one sequence, so the span less the writes to buffer B counts the
  // program events, provided nothing else happened in between. Events 10 to 15 with two such
  // writes would leave 15 - 10 + 1 - 2 = 4 words.
  EXPECT_EQ(last_program - first_program + 1 - writes_to_b_between, kCount / 4)
      << "a program event per word of buffer A";
  EXPECT_GT(writes_to_b_between, 0u) << "buffer B filled while buffer A's words were programmed";
  // The last word of the range, which would still be erased if programming had stopped short.
  EXPECT_EQ(ram_word(0x8000 + kCount - 4), 0x5A5A5A5Au);
}

TEST_F(RunningAlgorithm, TheOneBufferVariantOffersBufferAOnly) {
  ASSERT_EQ(execute("CM " + kRunningOneBuffer + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  const auto& module = loaded_algorithm().module;
  EXPECT_EQ(module.buffer_address, KVALGO_RUNNING_BUFFER_A);
  EXPECT_EQ(module.second_buffer_address, 0u);
  EXPECT_EQ(module.second_buffer_size, 0u);
  EXPECT_EQ(listed_sectors(), flash().sectors());
  const std::uint8_t word[] = {0x01, 0x02, 0x03, 0x04};
  kv::prog::algo::algorithm_target().write_block(KVALGO_RUNNING_BUFFER_A, 4, word);
  // 0x3FFFC + 4 is exactly the end of the flash, so a range check that is off by one would refuse
  // this word. The bytes are stored low byte first and read back as 0x04030201.
  EXPECT_EQ(command(11, {0x3FFFC, 4, static_cast<std::int32_t>(KVALGO_RUNNING_BUFFER_A)}),
            kv::prog::algo::CommandOutcome::completed);
  EXPECT_EQ(ram_word(0x3FFFC), 0x04030201u) << "the last word of the flash";
}

TEST_F(RunningAlgorithm, AnAlgorithmThatNeverReadiesItsBuffersIsNotEnabled) {
  // The classic file's table read as a version-2 header: its entry point runs the flash firmware, which
  // knows nothing of mailboxes.
  const std::string file =
      variant("never_ready.arp", "RUNNING_ALGORITHM\r\nRUNNING_TIMEOUT_IN_SEC=00000001/\r\n");
  // The file limits the wait to one second, so the test ends soon though the buffers never become
  // ready.
  EXPECT_EQ(execute("CM " + file + " 0"), 15);
  EXPECT_TRUE(shown("Error enabling module, part timed out during buffer initialization."));
  EXPECT_FALSE(loaded_algorithm().module.module_selected);
  // Command 1 would be posted as 1 in the top byte, so finding that value here would mean that it
  // had been sent all the same.
  EXPECT_NE(ram_word(KVALGO_RUNNING_BUFFER_A + KVALGO_RUNNING_BUFFER_SIZE + 16), 0x01000000u)
      << "no command goes to an algorithm whose buffers are not ready";
}

TEST_F(RunningAlgorithm, AFileWithoutTheTableKeyIsRefused) {
  const std::string file = variant("no_key.arp", "RUNNING_ALGORITHM\r\nUSE_TABLE_KEY\r\n");
  // This file is turned away while it is being read, with 12, and not during the enable, which
  // reports 15 in the test above.
  EXPECT_EQ(execute("CM " + file + " 0"), 12);
  EXPECT_TRUE(shown("Error reading .ARP file : " + file));
  EXPECT_FALSE(loaded_algorithm().module.module_selected);
}

}  // namespace
}  // namespace kvtest
