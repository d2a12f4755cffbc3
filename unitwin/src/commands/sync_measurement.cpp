// The SYNC measurement (7, 1): the probe times the target's answer of 128
// BDC clock cycles; the clock is taken as 127.5 cycles over the timed
// length, as the probe firmware counts the pulse.
#include <algorithm>
#include <cstdint>
#include <string>

#include "command_support.h"
#include "kv/host_services.h"
#include "kv/unit_state.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/sync_and_speed.h"
#include "probe_firmware_library.h"
#include "sync_state.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kSync = 1;
constexpr double kPulseCycles = 127.5;
// The old reply counts ticks of 1.6 MHz.
constexpr double kOldSyncTimerHz = 8'000'000.0 / 5;
constexpr std::uint32_t kProbeFirmwareLibraryTimerHz = 24'000'000;
constexpr std::uint32_t kProgrammerSyncTimeoutMs = 2000;
constexpr std::uint32_t kMinSyncTimeoutMs = 50;
constexpr std::uint16_t kNoPulse = 0xFFFF;
constexpr std::uint32_t kRetryPauseMs = 10;

// Decides both the length and the meaning of the reply: five words from 3.30 on, a single tick
// count before that.
bool new_style_reply() {
  const InterfaceRevision& r = interface_revision();
  return r.major > 3 || (r.major == 3 && r.minor >= 30);
}

void send_sync_request(std::uint16_t time, std::uint32_t timeout_ms) {
  send_probe_byte(kEscape);
  send_probe_byte(kSync);
  send_probe_byte(static_cast<std::uint8_t>(time >> 8));
  send_last_probe_byte_timeout(static_cast<std::uint8_t>(time), timeout_ms);
}

std::uint32_t read_timed_reply() {
  TimedSyncReply reply;
  // The words must be taken in the order sent: timer rate high and low, start, end, overflow.
  // Reading the high half in its own statement keeps the two halves from being swapped.
  const std::uint16_t timer_high = receive_word();
  reply.timer_hz = static_cast<std::uint32_t>(timer_high) << 16 | receive_word();
  reply.start = receive_word();
  reply.end = receive_word();
  reply.overflow = receive_word();
  // Stored before the checks, so probe_timer_frequency changes even when the measurement is then
  // rejected.
  sync_state().probe_timer_hz = reply.timer_hz;
  log_line("Actual Read cable_frequency=" + std::to_string(reply.timer_hz));
  log_line("Actual Read cable_start_timer=$" + hex(reply.start, 4));
  log_line("Actual Read cable_end_timer=$" + hex(reply.end, 4));
  log_line("Actual Read OverFlow=$" + hex(reply.overflow, 4));
  if (HS_ERROR() == 0 || reply.overflow == kNoPulse) {
    log_line("ERROR READING SYNC!!!!! Preliminary RESULT=0");
    return 0;
  }
  const std::uint32_t result = bdc_clock_of(reply);
  log_line("Preliminary result = " + std::to_string(result));
  return result;
}

// Nothing is read from a link that failed on the request.
std::uint32_t measure(std::uint32_t n) {
  if (on_programmer()) {
    // The programmer gets the argument as it is, limited to what 16 bits hold.
    send_sync_request(static_cast<std::uint16_t>(std::min<std::uint32_t>(n, 0xFFFF)),
                      kProgrammerSyncTimeoutMs);
  } else {
    // The limit must come before the scaling below, whose result is cut to 16 bits: 24 gives
    // 64,000, but 25 would give 66,666 and no longer fit.
    if (n > kMaxSyncArgument) {
      log_line("SYNC ARGUMENT " + std::to_string(n) + " TOO LARGE - USING " +
               std::to_string(kMaxSyncArgument));
      n = kMaxSyncArgument;
    }
    // An argument of 3 is sent as 8000. The timeout grows by 4 ms per unit but is at least 50 ms,
    // so 3 waits 50 ms and 20 waits 80 ms.
    send_sync_request(static_cast<std::uint16_t>(n * 8000 / 3), std::max(4 * n, kMinSyncTimeoutMs));
  }
  if (HS_ERROR() == 0) return 0;
  if (new_style_reply()) return read_timed_reply();
  const std::uint16_t ticks = receive_word();
  return HS_ERROR() == 0 ? 0 : bdc_clock_of_old_count(ticks);
}

}  // namespace

SyncState& sync_state() {
  static UnitState<SyncState> s;
  return *s;
}

// Turns the timer values into a clock in Hz. With a 24 MHz timer, start $FF00, end $0100 and
// overflow $8000, the end becomes 65,792, the pulse is 512 ticks long and the result is 5,976,562
// Hz.
std::uint32_t bdc_clock_of(const TimedSyncReply& reply) {
  if (reply.overflow == kNoPulse) return 0;
  std::int64_t end = reply.end;
  // Bit 15 of overflow adds one turn of the 16-bit timer, and bits 8 to 14 hold the number of
  // further turns.
  if ((reply.overflow & 0x8000) != 0) end += 0x10000;
  end += static_cast<std::int64_t>((reply.overflow >> 8) & 0x7F) * 0x10000;
  // Equal or reversed times count as one tick, which avoids a division by zero and a negative
  // clock.
  const std::int64_t ticks = std::max<std::int64_t>(end - reply.start, 1);
  return static_cast<std::uint32_t>(static_cast<double>(reply.timer_hz) / static_cast<double>(ticks) *
                                    kPulseCycles);
}

std::uint32_t bdc_clock_of_old_count(std::uint16_t ticks) {
  // A count of 0 is treated as 1 to avoid dividing by zero; 51 ticks give about 4 MHz.
  const double v = std::max<std::uint16_t>(ticks, 1);
  return static_cast<std::uint32_t>(kOldSyncTimerHz / v * kPulseCycles);
}

// Both limits belong to the range. A value outside it becomes 0, which the callers treat as no
// measurement.
std::uint32_t in_sync_range(std::uint32_t frequency) {
  return frequency < kMinSyncFrequencyHz || frequency > kMaxSyncFrequencyHz ? 0 : frequency;
}

std::uint32_t SEND_SYNC_COMMAND(std::uint32_t sync_argument) {
  log_command("SEND_SYNC_COMMAND($" + hex(sync_argument, 8) + ")");
  SyncState& s = sync_state();
  // Cleared before the request, so an earlier result cannot pass for this one.
  s.sync_result = 0;
  if (on_probe_firmware_library()) {
    // The library measures the clock itself; its answer is not range-checked.
    send_probe_byte(kEscape);
    send_last_probe_byte(kSync);
    s.sync_result = library_speed();
    s.probe_timer_hz = kProbeFirmwareLibraryTimerHz;
    return s.sync_result;
  }
  // An argument of 0 is raised to 1, since 0 would send a time of 0.
  s.sync_result = in_sync_range(measure(std::max<std::uint32_t>(sync_argument, 1)));
  if (s.sync_result == 0) log_line("ERROR READING SYNC!!!!! RESULT=0");
  return s.sync_result;
}

// Records the outcome for sync_ok and last_measured_frequency, which describe the latest attempt
// only.
std::uint32_t do_sync_return_frequency(std::uint32_t sync_argument) {
  log_command("DO_SYNC_RETURN_FREQUENCY($" + hex(sync_argument, 8) + ")");
  SyncState& s = sync_state();
  s.sync_ok = true;
  s.last_measured_hz = 0;
  if (interface_revision().major == 0) log_line("Warning - Interface version not detected.");
  const std::uint32_t frequency = SEND_SYNC_COMMAND(std::max<std::uint32_t>(sync_argument, 1));
  if (frequency == 0) s.sync_ok = false;
  s.last_measured_hz = frequency;
  log_line("Result = " + std::to_string(frequency));
  return frequency;
}

// Tries once more after a 10 ms pause. The second answer is final, even if it is 0, and its
// outcome replaces the first one in the state.
std::uint32_t read_bdc_frequency(std::uint32_t sync_argument) {
  const std::uint32_t frequency = do_sync_return_frequency(sync_argument);
  if (frequency != 0) return frequency;
  delay_ms(kRetryPauseMs);
  return do_sync_return_frequency(sync_argument);
}

bool sync_ok() { return sync_state().sync_ok; }
std::uint32_t last_measured_frequency() { return sync_state().last_measured_hz; }
std::uint32_t probe_timer_frequency() { return sync_state().probe_timer_hz; }

}  // namespace kv::unitwin
