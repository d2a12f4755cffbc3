// The timer on the system's high-resolution performance counter.
#include "kv/unit_state.h"
#include "kv/usbmanager/shared_units.h"
#include "kv/winapi/module_api.h"

namespace kv::usbmanager {
namespace {

struct TimerState {
  bool present = false;
  std::int64_t frequency = 0;
  std::int64_t first_reading = 0;
};

TimerState& state() {
  static UnitState<TimerState> s;
  return *s;
}

// n must stay below 64, since a wider shift is undefined.
constexpr std::uint64_t low_bits(int n) { return (std::uint64_t{1} << n) - 1; }

}  // namespace

// The cuts keep the products within 64 bits: 52 bits times 1000 stays below 2^62, and 43 bits
// times 1,000,000 below 2^63. At 10,000,000 counts per second, 25,000,000 counts give 2,500,000
// microseconds. frequency must not be 0, as it is the divisor.
std::int64_t counts_to_microseconds(std::int64_t counts, std::int64_t frequency) {
  const auto n = static_cast<std::uint64_t>(counts);
  const auto f = static_cast<std::uint64_t>(frequency);
  if (frequency > 99'999'999) return static_cast<std::int64_t>((n & low_bits(52)) * 1000 / (f / 1000));
  return static_cast<std::int64_t>((n & low_bits(43)) * 1'000'000 / f);
}

void initialize_timer() {
  TimerState& s = state();
  const std::optional<std::int64_t> frequency = winapi::module_api().performance_frequency();
  // A failed query and a frequency of 0 both count as no counter. get_time_microseconds then
  // returns early and never divides by the unset frequency.
  s.present = frequency && *frequency > 0;
  if (!s.present) {
    KVMessageDlg("Error: No Hi-Res Timer. Use FREQ command-line parameter.");
    return;
  }
  s.frequency = *frequency;
  s.first_reading = winapi::module_api().performance_counter();
}

std::int64_t get_time_microseconds() {
  const TimerState& s = state();
  if (!s.present) return 0;
  // Unsigned subtraction wraps where a signed one could overflow, which would be undefined.
  const std::uint64_t elapsed = static_cast<std::uint64_t>(winapi::module_api().performance_counter()) -
                                static_cast<std::uint64_t>(s.first_reading);
  return counts_to_microseconds(static_cast<std::int64_t>(elapsed), s.frequency);
}

}  // namespace kv::usbmanager
