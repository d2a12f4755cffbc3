// The probe's timing values from a measured BDC clock, and the speed
// command (7, 0) that sends them.
#include <cstdlib>
#include <string>

#include "command_support.h"
#include "kv/host_services.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/io_delay.h"
#include "kv/unitwin/sync_and_speed.h"
#include "probe_firmware_library.h"
#include "sync_state.h"

using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kSetSpeed = 0;
constexpr std::int64_t kDriverKitBaseHz = 120'000'000;
constexpr std::int64_t kBaseHz = 100'000'000;
constexpr std::uint16_t kUnmeasuredCount = 2;

// The count d for which base / (d + 1) comes nearest to the frequency;
// between B / f - 1 and B / f a tie takes B / f.
std::int64_t nearest_count(std::int64_t base, std::int64_t frequency) {
  // The frequency must not be 0, which compute_io_delay rules out. With a base of 120 MHz and 8
  // MHz measured, d2 is 15 and d1 is 14; 14 gives exactly 8 MHz and 15 gives 7.5 MHz, so 14 is
  // returned.
  const std::int64_t d2 = base / frequency;
  const std::int64_t d1 = d2 - 1;
  // A frequency above the base makes d2 0 and d1 -1, and the error formula would then divide by
  // zero.
  if (d1 < 0) return d2;
  const auto error = [&](std::int64_t d) { return std::llabs(base / (d + 1) - frequency); };
  return error(d1) < error(d2) ? d1 : d2;
}

// A slow clock can need more than 16 bits: 1 kHz on a 120 MHz base gives 119,999, which a plain
// cast would cut to 54,463. The limit gives the slowest setting that fits.
std::uint16_t held_to_16_bits(std::int64_t count) {
  return static_cast<std::uint16_t>(std::min<std::int64_t>(count, 0xFFFF));
}

void send_byte_of(std::uint32_t value, int shift) {
  send_probe_byte(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

IoTiming compute_io_delay(std::uint32_t frequency) {
  const std::int64_t b1 = on_usb_driver_kit() ? kDriverKitBaseHz : kBaseHz;
  const bool universal_fx =
      on_usb_driver_kit() && usb_probe_subtype() == usbtethra_subtype_type::subtype_universal_fx;
  // The universal FX probe uses two bases, 120 MHz for io_delay and 100 MHz for io_fpga. On the
  // others both counts come from the same base.
  const std::int64_t b2 = universal_fx ? kBaseHz : b1;
  IoTiming timing;
  // Without a measurement both counts are 2, and the kHz value matches them as base / 3: 40,000 on
  // a driver kit and 33,333 elsewhere.
  if (frequency == 0) {
    timing.io_delay = kUnmeasuredCount;
    timing.io_fpga = kUnmeasuredCount;
    timing.io_freq_khz = static_cast<std::uint32_t>(b1 / 3 / 1000);
  } else {
    timing.io_freq_khz = frequency / 1000;
    timing.io_delay = held_to_16_bits(nearest_count(b1, frequency));
    timing.io_fpga = static_cast<std::uint32_t>(nearest_count(b2, frequency));
  }
  const std::string message = "DETECTED FREQ OF " + std::to_string(frequency) + "hz   -->  IO=$" +
                              hex(timing.io_delay, 4) + " IO_FPGA=$" + hex(timing.io_fpga, 4) +
                              " IO_FREQ_KHZ=" + std::to_string(timing.io_freq_khz);
  write_status_line(message);
  log_line(message);
  return timing;
}

// Leaves the stored timing and the probe's speed unchanged when no clock could be measured.
bool do_sync_and_set_io_delay(std::uint32_t sync_argument) {
  log_command("DO_SYNC_AND_SET_IO_DELAY($" + hex(sync_argument, 8) + ")");
  const std::uint32_t frequency = read_bdc_frequency(sync_argument);
  if (frequency == 0) return false;
  return set_speed_from_frequency(frequency);
}

// The timing has to be stored before the last call, because SET_SPEED_NO_RESET takes no arguments
// and sends what it finds in the state.
bool set_speed_from_frequency(std::uint32_t frequency) {
  const IoTiming timing = compute_io_delay(frequency);
  set_io_delay_count(timing.io_delay);
  sync_state().io_fpga = timing.io_fpga;
  sync_state().io_freq_khz = timing.io_freq_khz;
  return SET_SPEED_NO_RESET();
}

bool SET_SPEED_NO_RESET() {
  const std::uint16_t delay = io_delay_count();
  const std::uint32_t khz = io_freq_khz();
  const std::uint32_t divider = io_fpga();
  log_command("SET_SPEED_NO_RESET : IO=$" + hex(delay, 4) + " IO_FPGA=$" + hex(divider, 4) +
              " IO_FREQ_KHZ=" + std::to_string(khz));
  // The revision must have been read before this call; a revision still at 0.0 is refused here.
  if (interface_revision().major < 3) {
    log_line("Cable version does not support this function - exiting!");
    return false;
  }
  // The library measures the clock again and sets its own speed, so the three stored values are
  // not sent on this path.
  if (on_probe_firmware_library()) return set_library_speed_to_its_measurement();
  until_hs_good([&] {
    send_probe_byte(kEscape);
    send_probe_byte(kSetSpeed);
    send_byte_of(delay, 8);
    send_byte_of(delay, 0);
    send_byte_of(khz, 16);
    send_byte_of(khz, 8);
    send_byte_of(khz, 0);
    send_byte_of(divider, 16);
    send_last_probe_byte(static_cast<std::uint8_t>(divider));
    RECV16();
  });
  // A nonzero HS_ERROR means that the link is good.
  const bool good = HS_ERROR() != 0;
  if (good) log_line("RESULT = TRUE");
  return good;
}

std::uint32_t io_fpga() { return sync_state().io_fpga; }
std::uint32_t io_freq_khz() { return sync_state().io_freq_khz; }

}  // namespace kv::unitwin
