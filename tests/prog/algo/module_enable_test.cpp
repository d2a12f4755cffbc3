// The module enable over a memory target, for the table and header layouts
// the test algorithms do not have: forced and short classic tables, a buffer
// below the stack, a buffer of size 0, and a version-1 running header.
#include <gtest/gtest.h>

#include "kv/command_exception.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/session_state.h"
#include "kv/testing/shared_sandbox.h"
#include "memory_target.h"

namespace {

using namespace kv::prog::algo;
using prog_algo_test::MemoryTarget;

// Runs enable_module over plain memory in which each test has laid out a table or header at this
// address, then checks the loaded algorithm's state, the target accesses and the error code. The
// fixture points the algorithm here and installs MemoryTarget as the target and AnsweringRunner as
// the command path, so commands complete without any code being run. Options and table words have
// to be in place before enable is called.
constexpr std::uint32_t kTable = 0x20000000;

// Answers every command at once, listing nothing.
class AnsweringRunner final : public RunningAlgorithmCommands {
 public:
  CommandOutcome run(std::int32_t command, const CommandParameters&, std::uint32_t,
                     AlgorithmResponse&) override {
    sent.push_back(command);
    return CommandOutcome::completed;
  }
  void run_failure_command() override {}
  void process_command_list() override { loaded_algorithm().module.module_selected = true; }
  bool listed(std::int32_t) override { return false; }
  bool query_structure(std::int32_t) override { return true; }
  std::vector<std::int32_t> sent;
};

class ModuleEnableTest : public ::testing::Test {
 protected:
  // The command table is global, so it is reset first; what command_active answers later then
  // comes from the test's own enable.
  ModuleEnableTest() {
    kv::prog::reset_command_table();
    LoadedAlgorithm& algorithm = loaded_algorithm();
    algorithm.module.algorithm_address = kTable;
    algorithm.options.no_base_address = true;
  }

  // Writes the entries from kTable on and fills up to 18 entries with zeros. Without the fill, the
  // memory would answer with its address pattern and the missing entries would look like
  // addresses. Six 2-byte entries leave zeros from kTable + 12 to kTable + 35.
  void table(std::initializer_list<std::uint32_t> entries, std::uint8_t width = 4) {
    std::uint32_t at = kTable;
    for (std::uint32_t entry : entries) {
      memory.write_memory(at, width, entry);
      at += width;
    }
    for (; at < kTable + 18 * width; at += width) memory.write_memory(at, width, 0);
  }

  // The code internal_prog_halt ended the enable with, or 0.
  std::int32_t enable() {
    // A failed enable leaves by exception, and its number has to be fetched from the shared error
    // code. Exceptions of other types pass through and fail the test.
    try {
      enable_module();
    } catch (const kv::CommandException&) {
      return kv::prog::programming_error_code();
    }
    return 0;
  }

  // Members are destroyed in reverse order, so both scoped registrations end while the memory and
  // the runner they refer to still exist, and the sandbox outlives them all.
  kv::testing::SharedSandbox sandbox;
  MemoryTarget memory;
  ScopedAlgorithmTarget use{memory};
  AnsweringRunner runner;
  ScopedRunningAlgorithmCommands use_runner{runner};
};

TEST_F(ModuleEnableTest, ABufferBelowTheStackIsNeverEnlarged) {
  table({0x20003000, 0x20002000, 0x400, 0, 0x10000, 0, 0, 0, 0, 0, 0, 0x20000201});
  EXPECT_EQ(enable(), 0);
  EXPECT_EQ(loaded_algorithm().module.buffer_size, 0x400u);
  EXPECT_TRUE(memory.block_writes.empty()) << "no probe pattern was written";
  EXPECT_EQ(loaded_algorithm().options.blocking_masks, (std::vector<BlockingMaskRange>{{1, 0, 0xFFFFFFFF}}))
      << "program words without a blocking table: one word at a time";
}

TEST_F(ModuleEnableTest, TheBufferGrowsToTheFirstSizeItsPatternSurvives) {
  table({0x20003000, 0x20004000, 0x400, 0, 0x10000, 0x20000101});
  // RAM ends at 20006000: 6000 bytes of buffer do not fit, 1C00 do.
  memory.refuse = [](std::uint32_t address, std::uint8_t) { return address >= 0x20006000; };
  EXPECT_EQ(enable(), 0);
  EXPECT_EQ(loaded_algorithm().module.buffer_size, 0x1C00u);
  // The first trial, for size 0x6000, is written without complaint because MemoryTarget refuses
  // only reads; it can fail only when read back. The second trial is the one that survives.
  ASSERT_EQ(memory.block_writes.size(), 2u);
  // The pattern takes the last 20 bytes of the size on trial: for 0x1C00 that is 0x20005BEC to
  // 0x20005BFF, just below the refused addresses.
  EXPECT_EQ(memory.block_writes[1].address, 0x20004000u + 0x1C00 - 20);
}

TEST_F(ModuleEnableTest, ForcedAndShortTables) {
  LoadedAlgorithm& algorithm = loaded_algorithm();
  algorithm.options.short_table = true;
  table({0x3000, 0x2000, 0x100, 0x0, 0x8000, 0x0101}, 2);
  EXPECT_EQ(enable(), 0);
  EXPECT_EQ(algorithm.module.stack_pointer, 0x3000u);
  EXPECT_EQ(algorithm.module.entry(kBlankByteEntry), 0x0101u);
  EXPECT_TRUE(kv::prog::command_active(kv::prog::kBM));

  algorithm.options.forced_table = true;
  algorithm.options.forced_entries = {};
  // Entry numbers count from 1 and forced_entries from 0, hence the subtraction. The short table
  // from above is still in memory, so an entry that was merged instead of replaced would show
  // below.
  algorithm.options.forced_entries[kModuleSizeEntry - 1] = 0x4000;
  algorithm.options.forced_entries[kEraseModuleEntry - 1] = 0x20000301;
  EXPECT_EQ(enable(), 0);
  EXPECT_EQ(algorithm.module.module_size, 0x4000u);
  EXPECT_EQ(algorithm.module.stack_pointer, 0u) << "entries not forced are 0, whatever RAM holds";
  EXPECT_EQ(algorithm.module.entry(kBlankByteEntry), 0u);
  EXPECT_TRUE(kv::prog::command_active(kv::prog::kEM));
}

TEST_F(ModuleEnableTest, ABlockingTableWithABufferOfSizeZeroIsRefused) {
  loaded_algorithm().options.blocking_masks = {{0xFF, 0, 0xFFFFFFFF}};
  // With growth switched off the size stays 0, and the blocking table has no buffer to work with.
  loaded_algorithm().options.do_not_expand_buffer_size = true;
  table({0x20003000, 0x20004000, 0, 0, 0x10000, 0x20000101});
  EXPECT_EQ(enable(), 14);
  EXPECT_FALSE(loaded_algorithm().module.module_selected);
}

TEST_F(ModuleEnableTest, AVersionOneHeaderGetsZeroStatusWordsAndNoReadyWait) {
  LoadedAlgorithm& algorithm = loaded_algorithm();
  algorithm.options.running_algorithm = true;
  // Offsets 4 to 36: module start and size, entry point, buffers A and B with their sizes, reserved, stack.
  const std::uint32_t words[] = {0, 0x10000, 0x20000401, 0x20004000, 0x100, 0x20005000, 0x100, 0, 0x12345678};
  // Two 16-bit words open the header, the first holding the version. The nine words after them
  // fill offsets 4 to 39.
  memory.write_memory(kTable, 2, 1);
  memory.write_memory(kTable + 2, 2, 0);
  for (std::uint32_t i = 0; i < std::size(words); ++i) memory.write_memory(kTable + 4 + 4 * i, 4, words[i]);
  EXPECT_EQ(enable(), 0);
  EXPECT_EQ(algorithm.module.header_version, 1);
  EXPECT_EQ(algorithm.module.entry_point, 0x20000401u);
  // The last header word, 0x12345678, is there only to be ignored: it would turn up here if a
  // version-1 header were read as a longer one.
  EXPECT_EQ(algorithm.module.stack_pointer, 0u) << "version 1 has no stack word";
  // A count of 0 means that the stack pointer register was neither written nor read.
  EXPECT_EQ(memory.registers.count(kStackPointer), 0u);
  EXPECT_EQ(memory.runs, (std::vector<std::uint32_t>{0x20000401}));
  // Each status word lies 16 bytes past the end of its buffer. Left alone, the one at 0x20004110
  // would read as 0x14131211, so a zero proves that the enable wrote it. The bytes are taken
  // through byte, which logs nothing and so leaves single_reads as the enable left it.
  std::uint32_t status_a = 0;
  std::uint32_t status_b = 0;
  for (int b = 0; b < 4; ++b) {
    status_a |= std::uint32_t{memory.byte(0x20004000 + 0x100 + 16 + b)} << (8 * b);
    status_b |= std::uint32_t{memory.byte(0x20005000 + 0x100 + 16 + b)} << (8 * b);
  }
  EXPECT_EQ(status_a, 0u);
  EXPECT_EQ(status_b, 0u);
  for (std::uint32_t read : memory.single_reads) EXPECT_NE(read, 0x20004000u + 0x100 + 16) << "no ready wait";
  EXPECT_EQ(runner.sent, (std::vector<std::int32_t>{1}));
}

}  // namespace
