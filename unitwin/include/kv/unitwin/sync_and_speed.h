// The BDC clock measurement and the speed of the background-debug line.
// A SYNC request makes the target answer with a pulse of 128 BDC clock
// cycles, which the probe times; the measured clock gives the probe's
// timing values (I/O delay count, clock divider, kHz), which the speed
// command sends. A measurement below 1 kHz or above 100 MHz counts as none.
#pragma once

#include <cstdint>
#include <optional>

namespace kv::unitwin {

inline constexpr std::uint32_t kMinSyncFrequencyHz = 1000;
inline constexpr std::uint32_t kMaxSyncFrequencyHz = 100'000'000;
// The probe asks for a SYNC pulse of sync argument x 8000 / 3 in a 16-bit
// count, so a larger argument is cut to this one.
inline constexpr std::uint32_t kMaxSyncArgument = 24;

// The newer firmware's SYNC reply: its timer's frequency and the count at
// the pulse's two edges, with the overflow word of the 16-bit timer.
struct TimedSyncReply {
  std::uint32_t timer_hz = 0;
  std::uint16_t start = 0;
  std::uint16_t end = 0;
  std::uint16_t overflow = 0;
};
// The BDC clock in Hz, before the range check; 0 for a reply without a pulse.
std::uint32_t bdc_clock_of(const TimedSyncReply& reply);
// The older firmware's reply: the pulse in ticks of 8 MHz / 5.
std::uint32_t bdc_clock_of_old_count(std::uint16_t ticks);
// Frequencies outside 1 kHz .. 100 MHz become 0.
std::uint32_t in_sync_range(std::uint32_t frequency);

struct IoTiming {
  std::uint16_t io_delay = 0;
  std::uint32_t io_fpga = 0;
  std::uint32_t io_freq_khz = 0;
};
// The timing values of a BDC clock for the probe behind the link. Counts
// beyond 16 bits (clocks near 1 kHz) are held at 0xFFFF.
IoTiming compute_io_delay(std::uint32_t frequency);

// The sync result in Hz; 0 without a valid measurement.
std::uint32_t SEND_SYNC_COMMAND(std::uint32_t sync_argument);
std::uint32_t do_sync_return_frequency(std::uint32_t sync_argument);
// A second try after 10 ms when the first gives nothing.
std::uint32_t read_bdc_frequency(std::uint32_t sync_argument);
// Measures the clock and sends the speed from it.
bool do_sync_and_set_io_delay(std::uint32_t sync_argument);
// Takes the timing values of a measured clock and sends them.
bool set_speed_from_frequency(std::uint32_t frequency);
// Sends IO_DELAY_CNT and the last timing values.
bool SET_SPEED_NO_RESET();

// The last measurement gave a clock.
bool sync_ok();
std::uint32_t last_measured_frequency();
std::uint32_t probe_timer_frequency();
// IO_FPGA and IO_FREQ_KHZ of the last measurement, sent with IO_DELAY_CNT.
std::uint32_t io_fpga();
std::uint32_t io_freq_khz();

}  // namespace kv::unitwin
