// The time base of the debug stack. Every wait, delay and time-out measures
// against get_time_microseconds, which reads the installed Clock. The real
// clock is monotonic (immune to clock steps, DST and midnight) and moves in
// steps of 1000 microseconds; tests install a FakeClock (kv/testing/fake_clock.h)
// that advances when code waits, so waits finish at once and deterministically.
#pragma once

#include <cstdint>

#include "kv/short_str.h"

namespace kv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds on a monotonic scale; only differences carry meaning.
  virtual std::int64_t now_microseconds() = 0;
  // Called by busy-wait loops between two readings, with the time that is
  // still to wait (0 when the loop does not know it). The real clock gives
  // the processor away for half of one of its steps, so a loop that waits
  // long does not hold a processor for the whole wait.
  virtual void idle(std::int64_t remaining_microseconds) = 0;
  // A wait that may give the processor away (for loops that sleep on purpose).
  virtual void sleep_microseconds(std::int64_t microseconds) = 0;
};

// steady_clock, cut to whole milliseconds, in microseconds.
class MonotonicClock final : public Clock {
 public:
  std::int64_t now_microseconds() override;
  void idle(std::int64_t remaining_microseconds) override;
  void sleep_microseconds(std::int64_t microseconds) override;
};

// The installed clock (the monotonic clock unless one was installed).
Clock& clock();
// Installs `c` (nullptr: the monotonic clock again); returns the previous one.
Clock* set_clock(Clock* c);

// Installs a clock for the life of the object and restores the previous one.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) : previous_(set_clock(&c)) {}
  ~ScopedClock() { set_clock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

std::int64_t get_time_microseconds();
// Low 32 bits of get_time_microseconds; wraps every 2^32 microseconds.
std::uint32_t get_timer_ticks();

// Busy wait until the clock has moved by more than n microseconds; n = 0
// returns at once. Logs "delay_in_microseconds_no_async(n)." when the trace
// log is active (not for n = 0).
void delay_in_microseconds_no_async(std::int32_t n);
// The same busy wait for any length, without the trace line.
void busy_wait_microseconds(std::int64_t n);
// A wait that may sleep, through the clock.
void sleep_microseconds(std::int64_t n);
void sleep_ms(std::uint32_t n);

// A time-out for polling loops:
//   for (kv::Timeout t(20'000'000); !t.expired(); t.idle()) { if (poll()) break; }
class Timeout {
 public:
  explicit Timeout(std::int64_t microseconds);
  bool expired() const;
  std::int64_t remaining() const;  // 0 once expired
  void idle() const;               // one step of a busy-wait loop
  void restart();

 private:
  std::int64_t start_;
  std::int64_t length_;
};

// The pauses of a loop that polls the target for the end of a command or a
// routine: most end within a few round trips, so the first polls go out back
// to back (for 2 ms, at most 256 of them, since a fake clock moves only while
// idling); after that each pause is one idle step of `timeout`.
class PollPauses {
 public:
  explicit PollPauses(const Timeout& timeout);
  void pause();

 private:
  static constexpr std::int64_t kQuickMicroseconds = 2000;
  static constexpr int kQuickPolls = 256;
  const Timeout& timeout_;
  std::int64_t start_;
  int quick_polls_ = 0;
};

// Polls `done` until it holds or `microseconds` have passed. It is asked once
// more after the last wait, so a condition met just as the time runs out counts.
template <typename Done>
bool poll_until(std::int64_t microseconds, Done&& done) {
  for (Timeout t(microseconds);; t.idle()) {
    if (done()) return true;
    if (t.expired()) return false;
  }
}

// Stopwatches: process-wide start ticks, read as absolute differences.
void start_stopwatch();
std::int32_t stopwatch_elapsed();
ShortStr255 stopwatch_elapsed_text();  // format_elapsed_ms(start, now)
void start_stopwatch2();
std::int32_t stopwatch2_elapsed();

// (stop - start) of two tick values (as signed 32 bits) in ms with three
// decimals and "mS": format_elapsed_ms(0, 1500) is "1.500mS".
ShortStr255 format_elapsed_ms(std::uint32_t start, std::uint32_t stop);

// Run once when the library loads: clears the stopwatches.
void init_timer_unit();

}  // namespace kv
