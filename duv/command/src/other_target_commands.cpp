// WATCHDOG, SERIAL and the list of commands refused inside a reset script.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "kv/arm/arm_dispatch.h"
#include "kv/command/argument.h"
#include "kv/command/command_parser.h"
#include "kv/command/register_commands.h"
#include "kv/command/target_commands.h"
#include "kv/host_services.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

constexpr std::uint8_t kWatchdogEnableBit = 0x80;
constexpr std::array<std::uint32_t, 12> kBaudRates = {110,  150,  300,   600,   1200,  2400,
                                                      4800, 9600, 14400, 28800, 57600, 115200};
// The run and step commands, and those that let the target run until it stops:
// GO, HGO, GOTIL, STEP, TRACE, STEPTIL, HSTEP, GOTILROM, STEPFOR, HSTEPFOR,
// TIME, COUNT, GOEXIT, BGND_TIME, SS, WAITFORFREEZE.
constexpr std::array<std::int32_t, 16> kRunCommands = {0,  1,  9,  10,  12,  13,  17,  24,
                                                       34, 35, 41, 110, 193, 201, 214, 564};

struct WatchdogState {
  std::uint32_t address = 0;  // none known
};

WatchdogState& watchdog() {
  static UnitState<WatchdogState> s;
  return *s;
}

// Gives the value of word n, or nothing when it does not evaluate. The result is copied out of the
// shared argument state, so several words can be held side by side.
std::optional<std::uint32_t> value_of_word(std::int32_t n) {
  evaluate_argument(n);
  if (argument_error()) return std::nullopt;
  return argument_value();
}

// A missing value counts as no baud rate, so a failed evaluation can be passed straight in.
bool is_baud_rate(std::optional<std::uint32_t> value) {
  return value && std::find(kBaudRates.begin(), kBaudRates.end(), *value) != kBaudRates.end();
}

// The count of six includes the command word, as in SERIAL 1 9600 n 8 1: port 1, rate 9600, parity
// n, 7 or 8 data bits and 1 or 2 stop bits.
bool serial_settings_valid() {
  if (word_count() != 6) return false;
  const std::optional<std::uint32_t> port = value_of_word(2);
  if (!port || (*port != 1 && *port != 2)) return false;
  // A rate that is not in the table as written is evaluated once more with T appended to the word,
  // and refused only if that fails too.
  if (!is_baud_rate(value_of_word(3))) {
    evaluate_argument_text(std::string(word(3)) + "T");
    if (argument_error() || !is_baud_rate(argument_value())) return false;
  }
  // Only the first letter counts, in either case, so "even" passes as E. The cast to unsigned char
  // keeps toupper defined for characters with a negative value.
  const char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(word(4).front())));
  if (parity != 'E' && parity != 'N' && parity != 'O') return false;
  const std::optional<std::uint32_t> data = value_of_word(5);
  const std::optional<std::uint32_t> stop = value_of_word(6);
  return data && (*data == 7 || *data == 8) && stop && (*stop == 1 || *stop == 2);
}

}  // namespace

// Flips the top bit and keeps the other seven: 0x35 becomes 0xB5, and a second call gives 0x35
// again.
std::uint8_t watchdog_toggled(std::uint8_t control) {
  return static_cast<std::uint8_t>(control ^ kWatchdogEnableBit);
}

// Passing 0 makes the WATCHDOG command report that no register is known.
void set_watchdog_register_address(std::uint32_t address) { watchdog().address = address; }

void watchdog_command() {
  const std::uint32_t address = watchdog().address;
  // Leaves before any target access, as there is no address to read.
  if (address == 0) {
    write_status_line("No software watchdog control register is known for this device - nothing changed.");
    return;
  }
  // The byte is read, toggled, written and read back. The whole byte is compared, so the enabled
  // or disabled message appears only when the target really holds the new value.
  const std::uint8_t written = watchdog_toggled(arm::arm_read_data_byte(address));
  arm::arm_write_data_byte(address, written);
  if (arm::arm_read_data_byte(address) != written)
    write_status_line("SYPCR could not be modified - may be written only once after reset.");
  else
    write_status_line((written & kWatchdogEnableBit) != 0 ? "Software watchdog enabled."
                                                          : "Software watchdog disabled.");
  // Asked for after a refused write as well; in quiet mode it does nothing.
  refresh_after_stop();
}

void serial_command() {
  if (serial_settings_valid()) return;
  write_status_line("Proper use : SERIAL (1 or 2) (baud) (parity) (data bits) (stop bits) ");
  write_status_line("example : SERIAL 1 9600 n 8 1");
  write_status_line("SERIAL mode disabled.");
}

bool refused_in_reset_script(std::int32_t command) {
  return std::find(kRunCommands.begin(), kRunCommands.end(), command) != kRunCommands.end();
}

}  // namespace kv::command
