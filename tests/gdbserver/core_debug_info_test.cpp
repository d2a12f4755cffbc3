// The per-core run-control records: which record a core number reaches.
#include "kv/gdbserver/core_debug_info.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::gdbserver {
namespace {

// Each record is stamped with 0x40 plus its number, so reading last_signal shows which record a
// core number reached; record 14 holds 0x4e. The tests then look up and reset records by number.
// The records outlive a test, so the destructor resets them all.
class CoreDebugRecords : public ::testing::Test {
 protected:
  // Each record tells itself apart by its last signal.
  CoreDebugRecords() {
    for (std::int32_t core = 0; core < kCoreDebugRecords; ++core)
      core_debug_info(core).last_signal = static_cast<std::uint8_t>(0x40 + core);
  }
  ~CoreDebugRecords() override { reset_all_core_debug_info(); }
};

TEST_F(CoreDebugRecords, ANumberOutsideTheTableUsesRecordOne) {
  const struct {
    std::int32_t core;
    std::uint8_t record;
  } cases[] = {
      {0, 0},
      {1, 1},
      {2, 2},
      {14, 14},
      {15, 1},
      {-1, 1},
      {100, 1},
      {std::numeric_limits<std::int32_t>::min(), 1},
      {std::numeric_limits<std::int32_t>::max(), 1},
  };
  // Core 15 is the first past the table, so it must read 0x41, the stamp of record 1.
  for (const auto& c : cases)
    EXPECT_EQ(core_debug_info(c.core).last_signal, 0x40 + c.record) << "core " << c.core;
}

TEST_F(CoreDebugRecords, ResetClearsOneRecordInRangeAndIgnoresOtherNumbers) {
  core_debug_info(3).running = true;
  // A lookup would send both numbers to record 1, but a reset has no such fallback and must leave
  // every stamp alone.
  reset_core_debug_info(15);
  reset_core_debug_info(-1);
  EXPECT_EQ(core_debug_info(1).last_signal, 0x41) << "an out-of-range reset must not clear record 1";
  reset_core_debug_info(3);
  // A cleared record holds signal 5, not 0.
  EXPECT_EQ(core_debug_info(3).last_signal, 5);
  EXPECT_FALSE(core_debug_info(3).running);
  EXPECT_EQ(core_debug_info(2).last_signal, 0x42);
  EXPECT_EQ(core_debug_info(4).last_signal, 0x44);
}

}  // namespace
}  // namespace kv::gdbserver
