/*
 * Simulates time for tests: the clock moves only through reads with auto-advance, idling and
 * sleeping, without ever waiting.
 */
#include "kv/testing/fake_clock.h"

namespace kv::testing {

std::int64_t FakeClock::now_microseconds() {
  ++reads_;
  std::int64_t now = now_;
  now_ += auto_advance_;
  return now;
}

void FakeClock::idle(std::int64_t remaining_microseconds) {
  ++idles_;
  std::int64_t step = remaining_microseconds > 0 ? remaining_microseconds : 1;
  if (idle_limit_ > 0 && step > idle_limit_) step = idle_limit_;
  // Rounds up to a whole multiple of resolution_: 1500 at resolution 1000 advances 2000.
  now_ += (step + resolution_ - 1) / resolution_ * resolution_;
}

void FakeClock::sleep_microseconds(std::int64_t microseconds) {
  if (microseconds <= 0) return;
  now_ += microseconds;
  slept_ += microseconds;
}

}  // namespace kv::testing
