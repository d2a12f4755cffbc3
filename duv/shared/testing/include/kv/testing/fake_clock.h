// A clock for tests that moves only when told to or when code waits: a
// busy-wait delay under it ends at once and always after the same readings.
//
//   kv::testing::FakeClock fake(45'000'000);
//   kv::ScopedClock use(fake);
//   kv::delay_in_microseconds_no_async(1000);   // fake.now() is 45'002'000
#pragma once

#include <cstdint>

#include "kv/time_base.h"

namespace kv::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t start_microseconds = 0) : now_(start_microseconds) {}

  // Returns the time, then moves it by the auto-advance step (0 by default).
  std::int64_t now_microseconds() override;
  // Moves the time by the remaining wait (at least 1, at most the idle
  // limit when one is set), rounded up to a multiple of the resolution
  // (1000 by default, like the real clock's steps).
  void idle(std::int64_t remaining_microseconds) override;
  // Moves the time by the sleep (nothing for 0 or less).
  void sleep_microseconds(std::int64_t microseconds) override;

  std::int64_t now() const noexcept { return now_; }
  void set(std::int64_t microseconds) noexcept { now_ = microseconds; }
  void advance(std::int64_t microseconds) noexcept { now_ += microseconds; }
  void set_resolution(std::int64_t microseconds) noexcept {
    resolution_ = microseconds > 0 ? microseconds : 1;
  }
  // For loops that poll the time without calling idle.
  void set_auto_advance(std::int64_t microseconds) noexcept { auto_advance_ = microseconds; }
  // A limit makes waits poll a target that runs with this clock at its pace,
  // instead of leaping to the end of each time-out; 0 for none.
  void set_idle_limit(std::int64_t microseconds) noexcept { idle_limit_ = microseconds; }

  std::uint64_t reads() const noexcept { return reads_; }
  std::uint64_t idles() const noexcept { return idles_; }
  std::int64_t slept() const noexcept { return slept_; }

 private:
  std::int64_t now_;
  std::int64_t resolution_ = 1000;
  std::int64_t auto_advance_ = 0;
  std::int64_t idle_limit_ = 0;
  std::uint64_t reads_ = 0;
  std::uint64_t idles_ = 0;
  std::int64_t slept_ = 0;
};

}  // namespace kv::testing
