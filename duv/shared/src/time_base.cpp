// The time base: monotonic microseconds at millisecond resolution behind a
// replaceable clock, the busy-wait delay and the two stopwatches.
#include "kv/time_base.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv {
namespace {

struct TimeBaseState {
  Clock* clock = nullptr;  // nullptr: the monotonic clock
  std::uint32_t stopwatch_start = 0;
  std::uint32_t stopwatch2_start = 0;
};

TimeBaseState& state() {
  static UnitState<TimeBaseState> s;
  return *s;
}

// Never destroyed: the trace log may still read the time while the program
// ends. It lives in the library's own static storage, so unloading a library
// copy leaves nothing behind on the heap.
MonotonicClock& monotonic_clock() {
  alignas(MonotonicClock) static unsigned char storage[sizeof(MonotonicClock)];
  static MonotonicClock* c = new (storage) MonotonicClock;
  return *c;
}

std::int32_t elapsed_since(std::uint32_t start) {
  std::int64_t now = static_cast<std::int32_t>(get_timer_ticks());
  std::int64_t difference = std::llabs(now - static_cast<std::int32_t>(start));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(difference));
}

}  // namespace

std::int64_t MonotonicClock::now_microseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 1000;
}

// Half a step of the clock, also when less is left: the loop cannot see the
// time move by less than a step, so the wait still ends in the step in which
// a spinning loop would have seen it end.
constexpr std::int64_t kIdleSleepMicroseconds = 500;

void MonotonicClock::idle(std::int64_t) {
  std::this_thread::sleep_for(std::chrono::microseconds(kIdleSleepMicroseconds));
}

void MonotonicClock::sleep_microseconds(std::int64_t microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

Clock& clock() {
  Clock* c = state().clock;
  return c != nullptr ? *c : monotonic_clock();
}

Clock* set_clock(Clock* c) {
  Clock* previous = state().clock;
  state().clock = c;
  return previous;
}

std::int64_t get_time_microseconds() { return clock().now_microseconds(); }

std::uint32_t get_timer_ticks() { return static_cast<std::uint32_t>(get_time_microseconds()); }

void busy_wait_microseconds(std::int64_t n) {
  if (n == 0) return;
  Clock& c = clock();
  const std::int64_t first = c.now_microseconds();
  for (;;) {
    std::int64_t moved = c.now_microseconds() - first;
    if (moved > n) return;
    c.idle(n - moved + 1);
  }
}

void delay_in_microseconds_no_async(std::int32_t n) {
  if (n == 0) return;
  busy_wait_microseconds(n);
  if (debug_log_active()) debug_log("delay_in_microseconds_no_async(" + std::to_string(n) + ").");
}

void sleep_microseconds(std::int64_t n) { clock().sleep_microseconds(n); }

void sleep_ms(std::uint32_t n) { sleep_microseconds(std::int64_t{n} * 1000); }

Timeout::Timeout(std::int64_t microseconds) : start_(get_time_microseconds()), length_(microseconds) {}

bool Timeout::expired() const { return get_time_microseconds() - start_ >= length_; }

std::int64_t Timeout::remaining() const {
  std::int64_t left = length_ - (get_time_microseconds() - start_);
  return left > 0 ? left : 0;
}

void Timeout::idle() const { clock().idle(remaining()); }

void Timeout::restart() { start_ = get_time_microseconds(); }

PollPauses::PollPauses(const Timeout& timeout) : timeout_(timeout), start_(get_time_microseconds()) {}

void PollPauses::pause() {
  if (quick_polls_ < kQuickPolls && get_time_microseconds() - start_ < kQuickMicroseconds) {
    ++quick_polls_;
    return;
  }
  timeout_.idle();
}

void start_stopwatch() { state().stopwatch_start = get_timer_ticks(); }
std::int32_t stopwatch_elapsed() { return elapsed_since(state().stopwatch_start); }
ShortStr255 stopwatch_elapsed_text() { return format_elapsed_ms(state().stopwatch_start, get_timer_ticks()); }
void start_stopwatch2() { state().stopwatch2_start = get_timer_ticks(); }
std::int32_t stopwatch2_elapsed() { return elapsed_since(state().stopwatch2_start); }

ShortStr255 format_elapsed_ms(std::uint32_t start, std::uint32_t stop) {
  std::int64_t difference = std::int64_t{static_cast<std::int32_t>(stop)} - static_cast<std::int32_t>(start);
  char text[64];
  std::snprintf(text, sizeof text, "%.3fmS", static_cast<double>(difference) / 1000.0);
  return ShortStr255(text);
}

void init_timer_unit() {
  state().stopwatch_start = 0;
  state().stopwatch2_start = 0;
}

}  // namespace kv
