#include "kv/time_base.h"
#include "kv/unit_state.h"

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdint>

#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using kv::testing::CapturingLogSink;
using kv::testing::SharedSandbox;

TEST(TimeBase, ReadsTheInstalledClock) {
  SharedSandbox sandbox;
  // The value is 2^32 + 5; timer ticks keep the low 32 bits, so they read 5.
  sandbox.clock.set(0x100000005ll);
  EXPECT_EQ(kv::get_time_microseconds(), 0x100000005ll);
  EXPECT_EQ(kv::get_timer_ticks(), 5u);
}

TEST(TimeBase, DelayOfZeroReturnsAtOnceWithoutALogLine) {
  SharedSandbox sandbox;
  CapturingLogSink sink;
  kv::delay_in_microseconds_no_async(0);
  // A zero delay returns before it takes even a start reading.
  EXPECT_EQ(sandbox.clock.reads(), 0u);
  EXPECT_TRUE(sink.lines().empty());
}

TEST(TimeBase, DelayWaitsUntilTheClockMovedByMoreThanTheRequest) {
  SharedSandbox sandbox;
  CapturingLogSink sink;
  sandbox.clock.set(45'000'000);
  // The wait ends when the elapsed time is greater than the request, not equal to it. After one
  // step 1000 > 1000 is false, after two 2000 > 1000 is true.
  kv::delay_in_microseconds_no_async(1000);
  // Millisecond steps: a 1000 us request ends once the clock moved by 2000.
  EXPECT_EQ(sandbox.clock.now(), 45'002'000);
  ASSERT_EQ(sink.lines().size(), 1u);
  EXPECT_EQ(sink.lines()[0], "DUV:delay_in_microseconds_no_async(1000).");

  sandbox.clock.set(0);
  // Here one step is enough, because 1000 > 999.
  kv::delay_in_microseconds_no_async(999);
  EXPECT_EQ(sandbox.clock.now(), 1000);
}

TEST(TimeBase, NegativeDelayReturnsAfterTheSecondReadingAndStillLogs) {
  SharedSandbox sandbox;
  CapturingLogSink sink;
  kv::delay_in_microseconds_no_async(-5);
  // One reading is the start and the other the first check, where 0 > -5 already ends the wait.
  EXPECT_EQ(sandbox.clock.reads(), 2u);
  EXPECT_TRUE(sink.contains("DUV:delay_in_microseconds_no_async(-5)."));
}

TEST(TimeBase, LongDelayUnderTheFakeClockCostsNothing) {
  SharedSandbox sandbox;
  auto wall_start = std::chrono::steady_clock::now();
  kv::delay_in_microseconds_no_async(20'000'000);
  kv::busy_wait_microseconds(3'600'000'000ll);
  auto wall = std::chrono::steady_clock::now() - wall_start;
  EXPECT_GT(sandbox.clock.now(), 20'000'000 + 3'600'000'000ll);
  // More than an hour passes in under ten idle calls, so an idle step jumps the fake clock ahead
  // instead of creeping by milliseconds.
  EXPECT_LT(sandbox.clock.idles(), 10u);
  EXPECT_LT(wall, std::chrono::milliseconds(100));
}

TEST(TimeBase, SleepsAdvanceTheFakeClockExactly) {
  SharedSandbox sandbox;
  kv::sleep_ms(20);
  EXPECT_EQ(sandbox.clock.now(), 20'000);
  EXPECT_EQ(sandbox.clock.slept(), 20'000);
}

TEST(TimeBase, TimeoutExpiresThroughIdleSteps) {
  SharedSandbox sandbox;
  kv::Timeout timeout(20'000'000);
  EXPECT_FALSE(timeout.expired());
  EXPECT_EQ(timeout.remaining(), 20'000'000);
  int polls = 0;
  for (; !timeout.expired(); timeout.idle()) ++polls;
  // The first check finds time left, and a single idle then moves the clock to the deadline, so
  // the second check ends the loop.
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(timeout.remaining(), 0);
  timeout.restart();
  EXPECT_FALSE(timeout.expired());
}

// A wait's first polls go out back to back; it idles once 256 polls or 2 ms have gone by.
TEST(TimeBase, PollPausesIdleOnlyAfterTheQuickPolls) {
  struct Case {
    const char* name;
    std::int64_t step_per_reading;  // the clock's move at each reading
    int pauses;
    std::uint64_t idles;
  };
  const Case cases[] = {
      {"a few polls", 0, 10, 0},
      {"the 256 quick polls", 0, 256, 0},
      {"past the quick polls", 0, 260, 4},
      {"2 ms gone by", 500, 10, 6},  // quick at the readings 0, 500, 1000 and 1500
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedSandbox sandbox;
    sandbox.clock.set_idle_limit(1);
    const kv::Timeout timeout(20'000'000);
    kv::PollPauses pauses(timeout);
    sandbox.clock.set_auto_advance(c.step_per_reading);
    const std::uint64_t before = sandbox.clock.idles();
    for (int k = 0; k < c.pauses; ++k) pauses.pause();
    EXPECT_EQ(sandbox.clock.idles() - before, c.idles);
  }
}

TEST(TimeBase, FormatElapsedMs) {
  struct Case {
    std::uint32_t start, stop;
    const char* text;
  };
  // The 32-bit tick difference is read as signed. From 1500 to 0 it is -1500, shown as "-1.500mS",
  // and from 0xFFFFFFFF to 0 it wraps to 1, shown as "0.001mS".
  for (const Case& c : {Case{0, 1500, "1.500mS"}, Case{1500, 0, "-1.500mS"}, Case{0, 1234567, "1234.567mS"},
                        Case{0, 0, "0.000mS"}, Case{0xFFFFFFFF, 0, "0.001mS"}})
    EXPECT_EQ(kv::format_elapsed_ms(c.start, c.stop), c.text) << c.start << " " << c.stop;
}

TEST(TimeBase, StopwatchesMeasureFromTheirOwnStart) {
  SharedSandbox sandbox;
  sandbox.clock.set(1'000'000);
  EXPECT_EQ(kv::stopwatch_elapsed(), 1'000'000);  // never started: from tick 0
  kv::start_stopwatch();
  sandbox.clock.advance(2500);
  kv::start_stopwatch2();
  sandbox.clock.advance(500);
  // The first stopwatch sees 2500 + 500 and the second just the 500 after its own start.
  EXPECT_EQ(kv::stopwatch_elapsed(), 3000);
  EXPECT_EQ(kv::stopwatch_elapsed_text(), "3.000mS");
  EXPECT_EQ(kv::stopwatch2_elapsed(), 500);
  kv::init_timer_unit();
  // The init call forgets the start, so the count runs from tick 0 again: 1,000,000 + 3000.
  EXPECT_EQ(kv::stopwatch2_elapsed(), 1'003'000);
}

TEST(TimeBase, MonotonicClockMovesInMillisecondSteps) {
  kv::reset_all_units();
  std::int64_t first = kv::get_time_microseconds();
  EXPECT_EQ(first % 1000, 0);
  auto wall_start = std::chrono::steady_clock::now();
  kv::delay_in_microseconds_no_async(1000);
  auto wall = std::chrono::steady_clock::now() - wall_start;
  std::int64_t second = kv::get_time_microseconds();
  // Readings are whole milliseconds and must differ by more than 1000, so the smallest difference
  // that ends the delay is 2000. The real wait can be shorter, since the start reading may already
  // be almost a millisecond old.
  EXPECT_GE(second - first, 2000);
  EXPECT_GE(wall, std::chrono::microseconds(1000));
  EXPECT_LT(wall, std::chrono::milliseconds(500));
}

// The real clock is CLOCK_MONOTONIC cut to milliseconds: a reading lies
// between two readings of that clock, so a clock that a wall-clock step
// moves (CLOCK_REALTIME) would fail here.
TEST(TimeBase, RealClockIsTheMonotonicClock) {
  kv::reset_all_units();
  const auto milliseconds_of = [](clockid_t id) {
    timespec now{};
    ::clock_gettime(id, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
  };
  for (int i = 0; i < 5; ++i) {
    const std::int64_t before = milliseconds_of(CLOCK_MONOTONIC);
    const std::int64_t reading = kv::get_time_microseconds();
    const std::int64_t after = milliseconds_of(CLOCK_MONOTONIC);
    // Cutting to milliseconds keeps the order of readings, so the bounds hold exactly and need no
    // tolerance.
    EXPECT_GE(reading, before * 1000);
    EXPECT_LE(reading, after * 1000);
  }
}

TEST(TimeBase, ScopedClockRestoresThePreviousClock) {
  kv::reset_all_units();
  kv::testing::FakeClock outer(7), inner(9);
  {
    kv::ScopedClock use_outer(outer);
    {
      kv::ScopedClock use_inner(inner);
      EXPECT_EQ(kv::get_time_microseconds(), 9);
    }
    EXPECT_EQ(kv::get_time_microseconds(), 7);
  }
  // Once both scopes have ended, the real clock that reset_all_units left in place is current
  // again.
  EXPECT_NE(dynamic_cast<kv::MonotonicClock*>(&kv::clock()), nullptr);
}

}  // namespace
