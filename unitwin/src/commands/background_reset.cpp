// The reset into active background mode: each method in turn until the
// target answers at the measured speed, keeps a breakpoint value and shows
// ENBDM and BDMACT. FORCE_BACKGROUND_MODE then points the PC at the reset
// vector.
#include <initializer_list>

#include "bdc_transfer.h"
#include "command_support.h"
#include "kv/host_services.h"
#include "kv/transport/constdat.h"
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/io_delay.h"
#include "kv/unitwin/probe_controls.h"
#include "kv/unitwin/probe_firmware.h"
#include "kv/unitwin/sync_and_reset.h"
#include "kv/unitwin/sync_and_speed.h"
#include "kv/unitwin/target_power.h"
#include "probe_description.h"
#include "probe_firmware_library.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kResetIntoBackground = 19;
constexpr std::uint8_t kResetAtSpeed = 24;
constexpr std::uint8_t kCableResetAtSpeed = 1;
constexpr std::uint8_t kLibraryReset = 1;
constexpr std::uint8_t kOnBoardPowerOff = 32;
constexpr std::uint8_t kOnBoardPowerOn = 33;
constexpr std::uint16_t kSpeedCheckPattern = 0x1234;
constexpr std::uint8_t kResetMarkH = 0xAB;
constexpr std::uint32_t kLineSettleMs = 10;
constexpr std::uint32_t kOnBoardPowerOffMs = 250;
constexpr std::uint32_t kOnBoardSettleMs = 5;
constexpr std::uint32_t kPoweredMillivolts = 1000;
constexpr std::uint8_t kEnabledAndActive = kBdcEnable | kBdcActive;

std::uint32_t sync_argument() { return protocol_options().sync_value; }
std::uint16_t reset_delay() { return transport::connection_settings().reset_delay; }

void pause_ms(std::uint32_t ms) {
  if (ms != 0) delay_ms(ms);
}

void send_bytes(std::initializer_list<std::uint8_t> bytes) {
  const std::uint8_t* last = bytes.end() - 1;
  for (const std::uint8_t* b = bytes.begin(); b != last; ++b) send_probe_byte(*b);
  send_last_probe_byte(*last);
}

// The probe holds the background line through the reset for D ms.
void reset_with_background_line() {
  const std::uint16_t d = reset_delay();
  until_hs_good([d] {
    send_bytes(
        {kEscape, kResetIntoBackground, static_cast<std::uint8_t>(d >> 8), static_cast<std::uint8_t>(d)});
  });
}

// A device with the background reset register at 0x3001 resets into
// background when it takes a 1 there; the probe keeps the line low after it.
void background_forced_reset() {
  send_probe_script({0, 0xC0, 0, 0x30, 0, 0x01, 2, 1}, SendLast::long_timeout);
  HS_GOOD();
  delay_ms(kLineSettleMs);
  drive_bgnd_tristate();
  delay_ms(kLineSettleMs);
  pause_ms(reset_delay());
}

void reset_at_speed() {
  const std::uint16_t delay = io_delay_count();
  const std::uint32_t khz = io_freq_khz();
  const std::uint32_t divider = io_fpga();
  const auto byte = [](std::uint32_t v, int shift) { return static_cast<std::uint8_t>(v >> shift); };
  until_hs_good([&] {
    if (on_usb_driver_kit()) {
      send_probe_byte(kEscape);
      send_probe_byte(kResetAtSpeed);
    } else {
      send_probe_byte(kCableResetAtSpeed);
    }
    send_bytes({byte(delay, 8), byte(delay, 0), byte(khz, 16), byte(khz, 8), byte(khz, 0), byte(divider, 16),
                byte(divider, 0)});
    RECV16();
  });
}

void library_reset() {
  until_hs_good([] { send_bytes({kEscape, kLibraryReset, 0xFF}); });
  set_library_speed_to_its_measurement();
}

// The tried method worked when the target now answers in background.
bool answered_after_reset() {
  if (!verify_target_speed()) return false;
  read_reset_state();
  return true;
}

// A target that reset into its program answers no register read: that is
// a reset, not a failed link, and H counts as cleared.
std::uint8_t h_after_reset() {
  const std::uint16_t link = HS_ERROR();
  {
    HandshakeCheckOff off;
    GET_CPU_THINGS();
  }
  const bool answered = HS_ERROR() != 0;
  set_HS_ERROR(link);
  return answered ? cpu_register_images().h : 0;
}

bool try_reset_line() {
  cpu_register_images().h = kResetMarkH;
  PUT_CPU_THINGS();
  reset_with_background_line();
  if (h_after_reset() != 0) background_forced_reset();
  return answered_after_reset();
}

bool try_on_board_power_cycle() {
  const bool on_board = open_probe_described_as("REF") || open_probe_described_as("DEV") ||
                        open_probe_described_as("DEMO") || open_probe_described_as("PIRREL");
  if (!(on_usb_driver_kit() || on_probe_firmware_library()) || !on_board) return false;
  drive_bgnd_low();
  until_hs_good([] { send_bytes({kEscape, kOnBoardPowerOff}); });
  delay_ms(kOnBoardPowerOffMs);
  until_hs_good([] { send_bytes({kEscape, kOnBoardPowerOn}); });
  drive_bgnd_tristate();
  delay_ms(kOnBoardSettleMs);
  return answered_after_reset();
}

bool try_switched_power_cycle() {
  if (!power_options().use_halberdpro_relays || !hardware_switches_target_power()) return false;
  drive_bgnd_low();
  power_down_target();
  poweruptarget(power_options().currentvoltage);
  drive_bgnd_tristate();
  delay_ms(kLineSettleMs);
  return answered_after_reset();
}

bool try_user_power_cycle() {
  if (READ_VOLTAGE() * 5000u / 255u < kPoweredMillivolts) return false;
  drive_bgnd_low();
  ask_power_cycle(kTargetNotRespondingPrompt);
  drive_bgnd_tristate();
  delay_ms(kLineSettleMs);
  return answered_after_reset();
}

}  // namespace

bool verify_target_speed() {
  log_command("VERIFY_TARGET_SPEED");
  const std::uint32_t frequency = read_bdc_frequency(sync_argument());
  if (frequency == 0) return false;
  set_speed_from_frequency(frequency);
  const std::uint16_t saved = read_breakpoint();
  write_breakpoint(kSpeedCheckPattern);
  const std::uint16_t read_back = read_breakpoint();
  write_breakpoint(saved);
  return read_back == kSpeedCheckPattern && (read_status() & kEnabledAndActive) == kEnabledAndActive;
}

bool reset_target_to_background() {
  log_command("RESET_TARGET_TO_BACKGROUND");
  const std::uint32_t frequency = read_bdc_frequency(sync_argument());
  if (frequency != 0) {
    set_speed_from_frequency(frequency);
    GO_TO_BACKGROUND();
  }
  if (verify_target_speed() && try_reset_line()) return true;
  if (on_probe_firmware_library())
    library_reset();
  else
    reset_at_speed();
  pause_ms(reset_delay());
  if (answered_after_reset()) return true;
  read_reset_state();
  return try_on_board_power_cycle() || try_switched_power_cycle() || try_user_power_cycle();
}

bool SET_SPEED_WITH_SYNC() {
  log_command("SET_SPEED_WITH_SYNC");
  const bool result = reset_target_to_background();
  log_line(result ? "RESULT = TRUE" : "RESULT = FALSE");
  return result;
}

bool FORCE_BACKGROUND_MODE() {
  log_command("FORCE_BACKGROUND_MODE");
  mark_target_state_changed();
  RESET_CABLE();
  // A probe that did not answer the contact stays failed: nothing below
  // may run as if the link were good.
  if (HS_ERROR() == 0) return false;
  if (!SET_SPEED_WITH_SYNC()) return false;
  GO_TO_BACKGROUND();
  GET_PC();
  cpu_register_images().pc = READ_PROG_WORD(kResetVectorAddress);
  PUT_PC();
  return check_target_sync_while_stopped();
}

}  // namespace kv::unitwin
