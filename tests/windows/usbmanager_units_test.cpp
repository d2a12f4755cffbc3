// The shared units the USB manager carries: the timer, the debug log's
// thread-id prefix, the message dialog and the INI file name.
#include "kv/usbmanager/shared_units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/unit_state.h"
#include "kvtest/fake_module_api.h"

namespace kvtest {
namespace {

namespace um = kv::usbmanager;

// Each line is copied into a string, because a string_view need not stay valid after the call that
// passed it.
class CapturedLines final : public um::DebugLogSink {
 public:
  void write_line(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

class UsbManagerUnitsTest : public ::testing::Test {
 protected:
  // The members exist before this body runs and outlive the destructor's body, so both resets
  // happen with the fake module API installed. Resetting at both ends keeps a timer base or an
  // attached log from reaching the next test.
  UsbManagerUnitsTest() { kv::reset_all_units(); }
  ~UsbManagerUnitsTest() override { kv::reset_all_units(); }

  FakeModuleApi system;
  // Declared after `system`, which it refers to, so it is destroyed first.
  kv::winapi::ScopedModuleApi installed{system};
};

TEST_F(UsbManagerUnitsTest, CountsBecomeMicroseconds) {
  struct Case {
    std::int64_t counts, frequency, microseconds;
  };
  constexpr std::int64_t k43 = std::int64_t{1} << 43;
  constexpr std::int64_t k52 = std::int64_t{1} << 52;
  // The divisions cut off the remainder: one count at 3,579,545 Hz is about 0.28 microseconds and
  // gives 0. The row with 99,999,999 Hz sits just below the coarser formula, which would give
  // 1,000,009 there. In the row with 1,000,999,999 Hz the divisor is 1,000,999 and the answer
  // exactly 1,000, where an exact division would be cut to 999. At 10 MHz, bit 43 is dropped and
  // the 10 counts left make 1 microsecond; at 100 MHz the same counts stay whole.
  const std::vector<Case> cases = {
      {10'000'000, 10'000'000, 1'000'000},
      {3'579'545 * 3, 3'579'545, 3'000'000},
      {1, 3'579'545, 0},
      {99'999'999, 99'999'999, 1'000'000},
      {2'400'000'000, 2'400'000'000, 1'000'000},
      {1'000'999, 1'000'999'999, 1'000},  // counts × 1000 / (frequency / 1000)
      {k43 + 10, 10'000'000, 1},          // cut to 43 bits
      {k43 + 10, 100'000'000, (k43 + 10) * 1000 / 100'000},
      {k52 + 2'000'000, 1'000'000'000, 2'000},  // cut to 52 bits
  };
  for (const Case& c : cases)
    EXPECT_EQ(um::counts_to_microseconds(c.counts, c.frequency), c.microseconds)
        << c.counts << " " << c.frequency;
}

TEST_F(UsbManagerUnitsTest, TimerCountsFromItsFirstReading) {
  system.counter = 5'000;
  um::initialize_shared_units();
  EXPECT_EQ(um::get_time_microseconds(), 0);
  // 25,000,000 counts are expected to give 2,500,000 microseconds, so the fake runs at ten counts
  // per microsecond. The 5,000 counts of the first reading must not show in the result.
  system.counter = 5'000 + 25'000'000;
  EXPECT_EQ(um::get_time_microseconds(), 2'500'000);
  EXPECT_EQ(um::ini_file_name(), "unitlibnew.ini");
}

TEST_F(UsbManagerUnitsTest, WithoutAHighResolutionCounterTheDialogSaysSoAndTheTimerReadsZero) {
  CapturedLines log;
  um::attach_debug_log(&log);
  system.frequency = std::nullopt;
  system.thread_id = 42;
  // The counter is not zero, so the zero expected below can't simply be the counter's own value.
  system.counter = 77'000;
  um::initialize_timer();
  EXPECT_EQ(log.lines,
            std::vector<std::string>{
                "[ThreadID=    42]KVMessageDlg : Error: No Hi-Res Timer. Use FREQ command-line parameter."});
  EXPECT_EQ(um::get_time_microseconds(), 0);
  EXPECT_EQ(um::KVMessageDlg("Delete?"), 1);
}

// Six is the least width, not a limit: 7 gets five spaces in front, 123456 fills the field, and
// 1234567 widens it without losing a digit.
TEST_F(UsbManagerUnitsTest, LinePrefixHoldsTheThreadIdRightAligned) {
  for (const auto& [id, prefix] : std::vector<std::pair<std::uint32_t, std::string>>{
           {7, "[ThreadID=     7]"}, {123456, "[ThreadID=123456]"}, {1234567, "[ThreadID=1234567]"}}) {
    system.thread_id = id;
    EXPECT_EQ(um::debug_line_prefix(), prefix);
  }
  // No log was attached in this test, so the prefix can be built without one.
  EXPECT_FALSE(um::debug_log_active());
}

}  // namespace
}  // namespace kvtest
