// Cable words (4 / 2 without escape), the supply reading (7, 2) and the
// background line (7, 7, 0 or 255).
#include "kv/unitwin/probe_controls.h"

#include <algorithm>

#include "command_support.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::uint8_t kEscape = 7;
// Stands in for a missing reading in READ_VOLTAGE. A full-scale supply also reads 255, so code
// that must tell the two apart uses read_supply_reading.
constexpr std::uint8_t kUnsupportedVoltage = 255;
constexpr int kPoweredVolts = 1;

// The cable memory commands that the programmer and the library's probe lack.
bool refuse_cable_word(const std::string& call, const char* library_error) {
  if (on_programmer()) {
    log_line(call + ") - ERROR UNSUPPORTED!!!!!!!!!!!!!!!!!!!!!!!!!!");
    return true;
  }
  if (on_probe_firmware_library()) {
    log_line(library_error);
    return true;
  }
  return false;
}

void send_line_command(std::uint8_t state) {
  until_hs_good([state] {
    send_probe_byte(kEscape);
    send_probe_byte(7);
    send_last_probe_byte_short(state);
  });
}

// Reads the control word and writes it back with one bit changed, so the other control bits keep
// the values just read.
void set_line_bit(bool set) {
  const std::uint16_t control = READ_CABLE_WORD(kCableControlWord);
  WRITE_CABLE_WORD(kCableControlWord, set ? control | kBackgroundLineBit
                                          : control & static_cast<std::uint16_t>(~kBackgroundLineBit));
}

}  // namespace

// Sends just the low 16 bits of the address, high byte first: $3FFE goes out as $3F, $FE, although
// the log shows eight digits. A refused call returns 0, which looks the same as a word that holds
// 0.
std::uint16_t READ_CABLE_WORD(std::uint32_t address) {
  const std::string call = "READ_CABLE_WORD($" + hex(address, 8);
  log_command(call + ")");
  if (refuse_cable_word(call, "Error 15009: read_cable_word unsupported")) return 0;
  // Request and reply sit in one callable, so a repeated run starts again from the command byte
  // and not in the middle of the exchange.
  until_hs_good([address] {
    send_probe_byte(4);
    send_probe_byte(static_cast<std::uint8_t>(address >> 8));
    send_probe_byte(static_cast<std::uint8_t>(address));
    send_last_probe_byte_short(2);
    RECV16();
  });
  const auto value = static_cast<std::uint16_t>(last_received_value());
  log_result(value, 4);
  return value;
}

void WRITE_CABLE_WORD(std::uint32_t address, std::uint16_t value) {
  const std::string call = "WRITE_CABLE_WORD($" + hex(address, 8) + ",$" + hex(value, 4);
  log_command(call + ")");
  if (refuse_cable_word(call, "Error 15010: write_cable_word unsupported")) return;
  until_hs_good([address, value] {
    send_probe_byte(2);
    send_probe_byte(static_cast<std::uint8_t>(address >> 8));
    send_probe_byte(static_cast<std::uint8_t>(address));
    send_probe_byte(static_cast<std::uint8_t>(value >> 8));
    send_last_probe_byte_short(static_cast<std::uint8_t>(value));
  });
}

// An empty result means that no reading was possible, which is different from a reading of 0.
std::optional<std::uint8_t> read_supply_reading() {
  log_command("READ_VOLTAGE");
  if (on_probe_firmware_library()) {
    log_line("Warning 14517 - Command not implemented.");
    return std::nullopt;
  }
  if (on_programmer() || (on_cable() && has_old_firmware())) {
    log_line("Not supported for Halberd.");
    return std::nullopt;
  }
  until_hs_good([] {
    send_probe_byte(kEscape);
    send_last_probe_byte_short(2);
    RECV16();
  });
  // The reading is the high byte of the 16-bit reply.
  std::uint32_t reading = (last_received_value() >> 8) & 0xFF;
  // From major 5 on the byte is doubled, and $80 would become 256. Without the limit of 255 the
  // narrowing at the return would turn that into 0, and a powered target would look unpowered.
  if (interface_revision().major >= 5) reading = std::min<std::uint32_t>(reading * 2, 255);
  log_result(reading, 2);
  return static_cast<std::uint8_t>(reading);
}

std::uint8_t READ_VOLTAGE() { return read_supply_reading().value_or(kUnsupportedVoltage); }

bool target_known_unpowered() {
  const std::optional<std::uint8_t> reading = read_supply_reading();
  // Takes 255 as 5 volts and compares in whole numbers: 50 gives 250, below 255 and so unpowered,
  // while 51 gives 255 and counts as powered. No reading gives false, because nothing is known
  // then.
  return reading && *reading * 5 < kPoweredVolts * 255;
}

void drive_bgnd_low() {
  log_command("DRIVE_BGND_LOW");
  if (has_old_firmware())
    set_line_bit(false);
  else
    send_line_command(0);
}

void drive_bgnd_tristate() {
  log_command("DRIVE_BGND_TRISTATE");
  if (has_old_firmware())
    set_line_bit(true);
  else
    send_line_command(255);
}

}  // namespace kv::unitwin
