/*
 * Measures the core clock by letting the target run a small loop while a counter advances, then
 * asking it to halt. The host-timed path first learns how many seconds two queued transactions
 * span; later measurements divide one counter advance by that span instead of repeating the long
 * sampling. The probe-timed path takes two windows of different length and uses their difference.
 * Both share a state that remembers which loop is already in target memory and whether the
 * calibration holds.
 */
#include "kv/prog/arm/clock_measurement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "kv/arm/arm_dispatch.h"
#include "kv/host_services.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/prog/arm/target_operations.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

// Thumb: r6 := pc-relative address of the counter word; loop: r5 += 1; [r6] := r5.
constexpr std::array<std::uint16_t, 8> kTimingLoop{0x467E, 0x3608, 0x1C6D, 0x6035, 0xE7FC, 0, 0, 0};
// The eight halfwords take 16 bytes, so the counter word, the last two, begins at byte 12. This
// must match the address the loop puts in r6, or the host samples the wrong word.
constexpr std::uint32_t kTimingCounterOffset = 12;
// Eight NOPs and a branch back to the second one.
constexpr std::array<std::uint16_t, 10> kNopLoop{0xBF00, 0xBF00, 0xBF00, 0xBF00, 0xBF00,
                                                 0xBF00, 0xBF00, 0xBF00, 0xBF00, 0xE7F6};
constexpr std::uint32_t kDwtControl = 0xE0001000;
constexpr std::uint32_t kDwtCycleCounter = 0xE0001004;
constexpr std::uint32_t kCycleCounterOn = 0x40000001;
constexpr std::uint32_t kLoopCounterRegister = 5;
constexpr std::uint32_t kCodeAddressRegister = 0;
constexpr int kSamples = 6;
constexpr std::uint32_t kSampleIntervalMs = 100;
constexpr std::int64_t kMinimumProbeTimedHz = 4'000'000;

struct ClockState {
  bool timing_code_loaded = false;
  bool nop_loop_loaded = false;
  bool calibrated = false;
  double calibration_factor = 0;  // seconds spanned by two queued transactions
};

ClockState& clock_state() {
  static UnitState<ClockState> state;
  return *state;
}

template <std::size_t N>
void write_halfwords(std::uint32_t address, const std::array<std::uint16_t, N>& code) {
  for (std::size_t i = 0; i < N; ++i)
    arm::arm_write_data_word(address + static_cast<std::uint32_t>(2 * i), code[i]);
}

// The ARMv6-M cores have no cycle counter: the loop's own count is scaled by
// the cycles one pass takes there.
std::int64_t loop_cycles_per_count(arm::arm_core_type type) {
  if (type == arm::cortex_M0plus) return 5;
  if (type == arm::cortex_M0) return 7;
  return 1;
}

bool counts_with_loop_counter(arm::arm_core_type type) {
  return type == arm::cortex_M0plus || type == arm::cortex_M0;
}

// Counts per second over five 100 ms windows of the host's clock; the median
// keeps one slow round trip from spoiling the figure.
std::int64_t median_counter_rate(std::uint32_t counter) {
  debug_log("Perform 500mS timing loop.");
  std::array<std::int64_t, kSamples> counts{};
  std::array<std::int64_t, kSamples> rates{};
  std::int64_t latch = get_time_microseconds();
  // The first pass only sets the baseline, so rates[0] stays 0 and is left out of the sort; the
  // middle of the five rates at 1 to 5 is rates[3]. The measured time counts, not the nominal
  // delay: 4,800,000 counts in 100,000 µs give 48,000,000 per second.
  for (int i = 0; i < kSamples; ++i) {
    delay_ms(kSampleIntervalMs);
    counts[i] = arm::arm_read_data_long(counter);
    const std::int64_t now = get_time_microseconds();
    const std::int64_t elapsed = now - latch;
    latch = now;
    if (i == 0) continue;
    // No elapsed time gives rate 0 instead of a division by zero; a count that fell gives a
    // negative rate, which sorts to the bottom.
    rates[i] = elapsed <= 0 ? 0 : (counts[i] - counts[i - 1]) * 1'000'000 / elapsed;
  }
  std::sort(rates.begin() + 1, rates.end());
  return rates[3];
}

// A positive count of the counter over two queued transactions, or nothing.
std::optional<std::int64_t> transaction_count(std::uint32_t counter) {
  std::int64_t count = 0;
  if (!measure_cycle_counter(static_cast<std::int32_t>(counter), count) || count <= 0) return std::nullopt;
  return count;
}

bool calibrate(std::uint32_t counter) {
  const std::int64_t rate = median_counter_rate(counter);
  const std::optional<std::int64_t> count = transaction_count(counter);
  if (rate <= 0 || !count) {
    debug_log("The timing loop's counter did not advance: no calibration.");
    return false;
  }
  // Count and rate share a unit, so their ratio is seconds for either counter: 960 counts at
  // 9,600,000 per second are 0.0001 s. On a Cortex-M0+ a later 960 counts become 4,800 cycles, and
  // 4,800 / 0.0001 gives 48 MHz.
  clock_state().calibration_factor = static_cast<double>(*count) / static_cast<double>(rate);
  clock_state().calibrated = true;
  return true;
}

std::optional<std::int32_t> host_timed_frequency(std::uint32_t counter, arm::arm_core_type type) {
  if (!clock_state().calibrated && !calibrate(counter)) return std::nullopt;
  const std::optional<std::int64_t> count = transaction_count(counter);
  if (!count) return std::nullopt;
  const double cycles = static_cast<double>(*count * loop_cycles_per_count(type));
  const double frequency = std::round(cycles / clock_state().calibration_factor);
  // Tested while still a double, because converting a value outside the int32 range is undefined.
  if (frequency < 1 || frequency > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(frequency);
}

bool log_frequency(bool ok, std::int32_t frequency_hz) {
  debug_log(ok ? "Result = True" : "Result = False");
  debug_log("Frequency = " + std::to_string(frequency_hz));
  return ok;
}

bool probe_timed_method_applies() {
  const transport::PortClass* port = transport::port_class_of(transport::open_port_state().open_port_number);
  return port != nullptr && port->hardware_kind == transport::KVhardware_type::KVUSBTethra &&
         transport::usb_probe_driver() == transport::usbtethra_type_type::Usbtethra_PIRREL &&
         arm::current_core_settings().core_type != arm::cortex_A;
}

}  // namespace

void mark_clock_measurement_stale() {
  clock_state().timing_code_loaded = false;
  clock_state().nop_loop_loaded = false;
  clock_state().calibrated = false;
}

bool measure_clock_host_timed(std::int32_t& frequency_hz) {
  DebugLogScope scope("do_timing_return_frequency_all_cores_jtag_or_swd");
  const arm::arm_core_type type = arm::current_core_settings().core_type;
  const std::uint32_t ram = arm::current_core_settings().ram_load_address;
  if (!clock_state().timing_code_loaded) {
    write_halfwords(ram, kTimingLoop);
    clock_state().timing_code_loaded = true;
  }
  // The PC returns to the start even when the code is already loaded, so the loop sets up its
  // counter address afresh. PC, R5 and R6 are not restored afterwards.
  arm::arm_write_core_register(15, ram);
  arm::arm_write_core_register(kLoopCounterRegister, 0);
  std::uint32_t counter = ram + kTimingCounterOffset;
  if (!counts_with_loop_counter(type)) {
    debug_log("Enable Cycle Counter in the Data Watchpoint module");
    arm::arm_write_data_long(kDwtControl, kCycleCounterOn);
    counter = kDwtCycleCounter;
  }
  debug_log("Start device for frequency detection.");
  arm::arm_resume();
  const transport::pci_delay_structure current = transport::get_pci_delays();
  const bool lowered = !(current == transport::saved_pci_delays());
  // The calibration factor holds only while two transactions take the same time, so calibration
  // and measurement both run with the saved delays. The previous delays come back on success and
  // failure alike.
  if (lowered) transport::set_pci_delays(transport::saved_pci_delays());
  const std::optional<std::int32_t> frequency = host_timed_frequency(counter, type);
  test_for_freeze_checked();
  if (lowered) transport::set_pci_delays(current);
  frequency_hz = frequency.value_or(0);
  return frequency.has_value();
}

bool measure_clock_probe_timed(std::int32_t& frequency_hz) {
  DebugLogScope scope("do_timing_return_frequency_m4_jtag_only");
  // R0 must hold the address of at least 20 writable bytes. The loop is written only once, so
  // later calls need the same R0 until the state is marked stale.
  const auto code = static_cast<std::uint32_t>(arm::arm_read_core_register(kCodeAddressRegister));
  if (!clock_state().nop_loop_loaded) {
    write_halfwords(code, kNopLoop);
    clock_state().nop_loop_loaded = true;
  }
  arm::arm_write_core_register(15, code);
  arm::arm_write_data_long(kDwtControl, kCycleCounterOn);
  arm::arm_resume();
  std::uint32_t first_short = 0, first_long = 0;
  std::int32_t last_short = 0, last_long = 0;
  // Both windows carry about the same fixed read overhead, which the subtraction removes. At 48
  // MHz with 500 cycles of overhead, 1 ms counts 48,500 and 2 ms 96,500; the difference of 48,000
  // times 1000 is 48 MHz.
  probe_measure_cycles(kDwtCycleCounter, 1, first_short, last_short);
  probe_measure_cycles(kDwtCycleCounter, 2, first_long, last_long);
  test_for_freeze_checked();
  // Wrapping differences: the counter may pass 2^32 inside a window.
  const std::uint32_t long_window = static_cast<std::uint32_t>(last_long) - first_long;
  const std::uint32_t short_window = static_cast<std::uint32_t>(last_short) - first_short;
  const std::int64_t per_unit =
      static_cast<std::int64_t>(long_window) - static_cast<std::int64_t>(short_window);
  const std::int64_t frequency = per_unit * 1000;
  // A positive figure of 4 MHz or less is still handed out although the call gives false, so
  // callers must go by the return value.
  frequency_hz = frequency > INT32_MAX ? 0 : static_cast<std::int32_t>(frequency);
  return frequency > kMinimumProbeTimedHz && frequency <= INT32_MAX;
}

bool measure_target_clock(std::int32_t& frequency_hz) {
  const bool ok = probe_timed_method_applies() ? measure_clock_probe_timed(frequency_hz)
                                               : measure_clock_host_timed(frequency_hz);
  return log_frequency(ok, frequency_hz);
}

}  // namespace kv::prog
