// CM with the running test algorithm on the emulated M4: the header found
// after the table key, the mailboxes prepared, the algorithm started in
// Unicorn and waited for until its buffers are ready, then enabled through
// its mailbox with commands 1 and 14. The mailbox commands go through a
// stand-in for the algorithm runner; the algorithm itself is real code on
// the emulated core.
#include <gtest/gtest.h>

#include "algorithm_memory.h"
#include "algorithm_rig.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/prog/arm/target_operations.h"
#include "mailbox_runner.h"

namespace kvtest {
namespace {

using kv::prog::algo::loaded_algorithm;

class RunningAlgorithm : public AlgorithmRig {
 protected:
  prog_algo_test::MailboxRunner runner;
  kv::prog::algo::ScopedRunningAlgorithmCommands use_runner{runner};
};

TEST_F(RunningAlgorithm, CmStartsTheAlgorithmAndEnablesItThroughItsMailbox) {
  ASSERT_EQ(execute("CM " + kRunning + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  const auto& module = loaded_algorithm().module;
  EXPECT_EQ(module.header_version, 2);
  EXPECT_EQ(module.module_start, KVALGO_FLASH_BASE);
  EXPECT_EQ(module.module_size, KVALGO_FLASH_SIZE);
  EXPECT_EQ(module.buffer_address, KVALGO_RUNNING_BUFFER_A);
  EXPECT_EQ(module.second_buffer_address, KVALGO_RUNNING_BUFFER_B);
  EXPECT_EQ(module.stack_pointer, KVALGO_RUNNING_STACK);
  EXPECT_EQ(module.command_list_count, 4);
  EXPECT_TRUE(module.module_selected);
  EXPECT_EQ(loaded_algorithm().staging_area.size(), KVALGO_RUNNING_BUFFER_SIZE + 64);

  EXPECT_EQ(ram_word(KVALGO_ENABLE_COUNT), 1u) << "the algorithm answered command 1 itself";
  EXPECT_EQ(runner.listed_commands, (std::vector<std::int32_t>{1, 3, 14, 31}));
  EXPECT_EQ(runner.sent, (std::vector<std::int32_t>{1, 14}));
  EXPECT_EQ(runner.queried, (std::vector<std::int32_t>{31}));
  EXPECT_EQ(ram_word(KVALGO_RUNNING_CLOCK), 0u) << "command 14 carried the clock value (none measured)";
  EXPECT_EQ(ram_word(KVALGO_RUNNING_BUFFER_A + KVALGO_RUNNING_BUFFER_SIZE + 16), 0u);
  EXPECT_EQ(ram_word(KVALGO_RUNNING_BUFFER_B + KVALGO_RUNNING_BUFFER_SIZE + 16), 0u)
      << "buffer B is ready too";
  EXPECT_FALSE(probe.core().core_halted()) << "the algorithm keeps running between commands";
  EXPECT_TRUE(kv::prog::programming_target_context().running_algorithm_loaded);
  EXPECT_TRUE(shown("Done."));
}

TEST_F(RunningAlgorithm, AnAlgorithmThatNeverReadiesItsBuffersIsNotEnabled) {
  // The classic file's table read as a version-2 header: its entry point runs the flash firmware, which
  // knows nothing of mailboxes.
  const std::string file =
      variant("never_ready.arp", "RUNNING_ALGORITHM\r\nRUNNING_TIMEOUT_IN_SEC=00000001/\r\n");
  EXPECT_EQ(execute("CM " + file + " 0"), 15);
  EXPECT_TRUE(shown("Error enabling module, part timed out during buffer initialization."));
  EXPECT_FALSE(loaded_algorithm().module.module_selected);
  EXPECT_TRUE(runner.sent.empty()) << "no command goes to an algorithm whose buffers are not ready";
}

TEST_F(RunningAlgorithm, AFileWithoutTheTableKeyIsRefused) {
  const std::string file = variant("no_key.arp", "RUNNING_ALGORITHM\r\nUSE_TABLE_KEY\r\n");
  EXPECT_EQ(execute("CM " + file + " 0"), 12);
  EXPECT_TRUE(shown("Error reading .ARP file : " + file));
  EXPECT_FALSE(loaded_algorithm().module.module_selected);
}

}  // namespace
}  // namespace kvtest
