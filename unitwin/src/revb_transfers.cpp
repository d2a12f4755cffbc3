// SEND8_revB, SEND_CMD_revB and RECV16_RevB: the cable's handshakes.
//
// Control values: bit 0 is the strobe the cable echoes on status bit 3,
// bit 1 low marks the byte as the last one of a command, which the cable
// carries out before it echoes. 7 and 6 are the two data phases, 5 and 4
// the command phases.
#include "kv/time_base.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/revb_cable.h"
#include "link_state.h"
#include "revb_wait.h"

namespace kv::unitwin {
namespace {

using link_detail::log_link_line;
using revb_detail::counted_wait;
using revb_detail::wait_step;

constexpr std::uint8_t kControlDataLow = 6;
constexpr std::uint8_t kControlCommandHigh = 5;
constexpr std::uint8_t kControlCommandLow = 4;
constexpr std::int64_t kSlowIoPauseUs = 5;
constexpr std::int64_t kCommandEndPauseUs = 15;
// Counter reload while a command may still finish in its time-out.
constexpr std::uint16_t kCommandWaitReload = 1000;
constexpr std::uint32_t kStepsPerClockCheck = 100;

bool handshake_high() { return (read_port_register(cable_registers().status) & kStatusHandshakeBit) != 0; }
bool strobe_high() { return (read_port_register(cable_registers().control) & 1) != 0; }
void write_control(std::uint8_t value) { write_port_register(cable_registers().control, value); }

void slow_io_pause() {
  if (slow_io()) busy_wait_microseconds(kSlowIoPauseUs);
}

// Waits for status bit 3 to reach `level`, one count per poll.
bool wait_for_handshake(bool level, const char* timeout_text) {
  if (counted_wait([level] { return handshake_high() == level; }, 1)) return true;
  if (timeout_text != nullptr) log_link_line(timeout_text);
  return false;
}

// The wait for a command to finish. The counter runs out many times while
// the command's time-out lasts (it is reloaded); after the time-out the next
// run-out ends the wait with `timeout_text`, and an echo that comes only
// after the time-out still fails the command.
bool wait_for_command(bool level, std::uint32_t timeout_ms, std::int64_t start_us, const char* timeout_text) {
  set_HS_ERROR(handshake_reload());
  const std::int64_t limit_us = std::int64_t{timeout_ms} * 1000;
  bool timed_out = false;
  std::uint16_t polls = 0;
  std::uint32_t steps = 0;
  while (handshake_high() != level) {
    if (++polls < handshake_inner_count()) continue;
    polls = 0;
    wait_step();
    if (++steps % kStepsPerClockCheck == 0 && get_time_microseconds() - start_us > limit_us) timed_out = true;
    if (HS_ERROR() != 0) continue;
    if (!timed_out) {
      set_HS_ERROR(kCommandWaitReload);
      continue;
    }
    log_link_line(timeout_text);
    return false;
  }
  if (!timed_out) return true;
  set_HS_ERROR(0);
  return false;
}

// Takes the cable out of the command phase and back to rest (control 7).
void finish_command() {
  write_control(kControlCommandLow);
  slow_io_pause();
  if (!counted_wait([] { return !strobe_high(); }, 1)) return;
  write_control(kControlDataLow);
  if (!counted_wait([] { return !handshake_high(); }, handshake_inner_count())) {
    log_link_line("TIMEOUT5");
    return;
  }
  write_control(kControlRest);
  slow_io_pause();
  busy_wait_microseconds(kCommandEndPauseUs);
}

// One reply byte as two nibbles on status bits 7..4; the strobe falls between them.
bool receive_reply_byte(std::uint8_t& value) {
  if (!wait_for_handshake(true, nullptr)) return false;
  const auto first = static_cast<std::uint8_t>(read_port_register(cable_registers().status) >> 4);
  write_control(kControlDataLow);
  if (!wait_for_handshake(false, nullptr)) return false;
  const auto second = static_cast<std::uint8_t>(read_port_register(cable_registers().status) >> 4);
  value = status_decode_table()[static_cast<std::uint8_t>(first << 4 | second)];
  return true;
}

}  // namespace

void SEND8_revB(std::uint8_t b) {
  if (HS_ERROR() == 0) return;
  write_port_register(cable_registers().data, b);
  slow_io_pause();
  if (strobe_high()) {
    if (!wait_for_handshake(false, "TIMEOUT1")) return;
    write_control(kControlDataLow);
    wait_for_handshake(true, "TIMEOUT2");
  } else {
    if (!wait_for_handshake(true, "TIMEOUT3")) return;
    write_control(kControlRest);
    wait_for_handshake(false, "TIMEOUT4");
  }
}

void SEND_CMD_revB(std::uint8_t b, std::uint32_t timeout_ms) {
  if (HS_ERROR() == 0) return;
  const std::int64_t start_us = get_time_microseconds();
  write_port_register(cable_registers().data, b);
  if (strobe_high()) {
    write_control(kControlCommandHigh);
    if (!wait_for_handshake(false, "TIMEOUT1")) return;
    slow_io_pause();
    write_control(kControlCommandLow);
    if (!wait_for_command(true, timeout_ms, start_us, "TIMEOUT2")) return;
  } else {
    write_control(kControlCommandLow);
    if (!wait_for_handshake(true, "TIMEOUT3")) return;
    slow_io_pause();
    write_control(kControlCommandHigh);
    if (!wait_for_command(false, timeout_ms, start_us, "TIMEOUT4")) return;
  }
  finish_command();
}

void RECV16_RevB() {
  if (HS_ERROR() == 0) return;
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  if (!receive_reply_byte(high)) return;
  write_control(kControlRest);
  if (!receive_reply_byte(low)) return;
  set_last_received_value(std::uint32_t{high} << 8 | low);
  write_control(kControlRest);
}

}  // namespace kv::unitwin
