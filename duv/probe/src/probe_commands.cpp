// SWD selection, shift speed, the emulated cable registers and probe memory
// words.
#include "kv/probe/probe_commands.h"

#include <string>

#include "command_state.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/probe/probe_protocol.h"
#include "kv/sap/sap_commands.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"
#include "probe_state.h"

using kv::sap::set_device_shift_speed;
using kv::transport::open_port_state;
using kv::transport::TransportKind;
using kv::transport::usb_probe_driver;
using kv::transport::usb_probe_last_error;
using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;
using kv::transport::usbtethra_type_type;

namespace kv::probe {
namespace probe_detail {

// Builds the short packets that control a USB probe or programmer and remembers what was last set.
// A packet is queued with send_probe_byte and finished by one of the send_last calls; where a
// reply is expected, RECV16 follows. ProbeCommandState keeps the interface revisions, the shift
// speed and the emulated port registers, and reset_probe_command_state returns them to their
// defaults. The register and shift speed functions update this state even for a plain cable, but
// send nothing to it.
ProbeCommandState& command_state() {
  static UnitState<ProbeCommandState> s;
  return *s;
}

void reset_probe_command_state() { command_state() = ProbeCommandState{}; }

// Clears a bad handshake only when the link itself reports no error, so a real link failure stays
// visible.
void restore_handshake_unless_link_failed() {
  if (usb_probe_last_error() == 0) set_HS_ERROR(kHsGood);
}

}  // namespace probe_detail

namespace {

using probe_detail::command_state;

constexpr std::uint32_t kPirrelPacketLimit = 56;
constexpr std::uint32_t kProbePacketLimit = 1200;
// The tests use <=, so address 64 is still ignored and 65 is the first one considered.
constexpr std::uint32_t kLowestCableRegister = 64;

void log_line(const std::string& text) { debug_log(std::string(hs_error_text().view()) + text); }

}  // namespace

std::uint8_t interface_major_rev() { return command_state().interface_major_rev; }
std::uint8_t interface_minor_rev() { return command_state().interface_minor_rev; }
void set_interface_revisions(std::uint8_t major, std::uint8_t minor) {
  command_state().interface_major_rev = major;
  command_state().interface_minor_rev = minor;
}
bool extended_probe_firmware() { return command_state().extended_probe_firmware; }
void set_extended_probe_firmware(bool on) { command_state().extended_probe_firmware = on; }
bool target_power_on() { return command_state().target_power_on; }
std::uint8_t current_shift_speed() { return command_state().current_shift_speed; }

bool probe_driven_by_library() {
  return probe_transport_kind() == TransportKind::usb_probe &&
         usb_probe_driver() == usbtethra_type_type::Usbtethra_PIRREL;
}

bool fx_kit_probe() {
  return probe_transport_kind() == TransportKind::usb_probe &&
         usb_probe_driver() == usbtethra_type_type::Usbtethra_WD &&
         usb_probe_subtype() == usbtethra_subtype_type::subtype_universal_fx;
}

// Library-driven probes take much smaller packets, so code that splits data should ask here rather
// than assume 1200.
std::uint32_t max_probe_packet_size() {
  return probe_driven_by_library() ? kPirrelPacketLimit : kProbePacketLimit;
}

// Switching off returns true without waiting for an answer. Switching on needs a reply equal to
// kSwdConfirmed; any other word gives false without a warning.
bool set_swd_mode(std::uint8_t on) {
  send_probe_byte(kProbeEscapeControl);
  send_probe_byte(3);
  send_last_probe_byte(on);
  // pirrel_sendpacket does not pass sub-command 3 on, so a bad handshake is expected here and must
  // not count as a failed contact.
  if (probe_driven_by_library()) probe_detail::restore_handshake_unless_link_failed();
  if (on == 0) return true;
  // Tested before RECV16, so a probe that stays silent leads to the warning instead of a read with
  // nothing to receive.
  if (probe_bytes_available() == 0) {
    write_status_line("WARNING - SWD IS NOT SUPPORTED FOR SELECTED INTERFACE!");
    return false;
  }
  return RECV16() == kSwdConfirmed;
}

void set_tethra_hw_shift_speed(std::uint8_t speed) {
  log_line("set_tethra_hw_shift_speed(" + hex_byte(speed) + ")");
  // Stored before the transport is checked, so current_shift_speed() reports the requested speed
  // for a plain cable too.
  command_state().current_shift_speed = speed;
  if (probe_transport_kind() == TransportKind::usb_probe) {
    send_probe_byte(kProbeEscapeControl);
    send_probe_byte(10);
    send_last_probe_byte_short(speed);
  } else if (probe_transport_kind() == TransportKind::programmer) {
    set_device_shift_speed(speed);
  }
}

void switch_to_updated_firmware() {
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte(144);
}

// Emulates the two writable registers of a parallel port. With base 0x378, address 0x378 is data
// (sub-command 1) and 0x37A is control (sub-command 2); other addresses are ignored.
void probe_write_port_register(std::uint32_t address, std::uint8_t value) {
  if (address <= kLowestCableRegister) return;
  const std::uint32_t base = open_port_state().port_base_address;
  auto& s = command_state();
  std::uint8_t sub_command = 0;
  if (address == base) {
    s.data_register = value;
    // The flag tells a register that was written from one that never was, which reads as 255.
    s.data_register_written = true;
    sub_command = 1;
  } else if (address == base + 2) {
    s.control_register = value;
    s.control_register_written = true;
    sub_command = 2;
  } else {
    return;
  }
  // The value is kept before this exit, so reads return it for a plain cable as well.
  if (probe_transport_kind() == TransportKind::cable) return;
  send_probe_byte(kProbeEscapeControl);
  send_probe_byte(sub_command);
  send_last_probe_byte_short(value);
}

// Data and control come from the stored copies without any traffic. Only base + 1 asks the probe,
// and the low byte of its answer is the result; whatever cannot be read gives 255.
std::uint8_t probe_read_port_register(std::uint32_t address) {
  if (address <= kLowestCableRegister) return 255;
  const std::uint32_t base = open_port_state().port_base_address;
  const auto& s = command_state();
  if (address == base) return s.data_register_written ? s.data_register : 255;
  if (address == base + 2) return s.control_register_written ? s.control_register : 255;
  if (address != base + 1 || probe_transport_kind() == TransportKind::cable) return 255;
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte_short(0);
  return static_cast<std::uint8_t>(RECV16() & 0xFF);
}

std::uint16_t get_probe_upgrade_crc8() {
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte_short(149);
  const std::uint16_t word = RECV16();
  log_line("Result " + hex_byte(static_cast<std::uint8_t>(word)));
  // The caller gets the full 16-bit word, while the log shows just its low byte.
  return word;
}

std::uint16_t READ_CABLE_WORD(std::uint32_t address) {
  if (probe_transport_kind() != TransportKind::usb_probe) {
    log_line("READ_CABLE_WORD(" + hex_long(address) +
             ") - ERROR UNSUPPORTED!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
    // A 0 from here cannot be told from a word that really is 0, so callers should check the
    // transport first.
    return 0;
  }
  log_line("READ_CABLE_WORD(" + hex_long(address) + ")");
  std::uint16_t word = 0;
  // Bounded: during an update HS_GOOD recovers once and returns FALSE, and a
  // probe that is gone would otherwise keep this loop going forever.
  for (std::uint32_t attempt = 0; attempt < kMaxCommandAttempts; ++attempt) {
    send_probe_byte(kProbeEscapeMemory);
    // The address goes high byte first and is cut to 16 bits: 0x4058 is sent as 0x40, 0x58.
    send_probe_byte(static_cast<std::uint8_t>(address >> 8));
    send_probe_byte(static_cast<std::uint8_t>(address));
    send_last_probe_byte_short(2);
    word = RECV16();
    // A bad handshake repeats the whole request. When the attempts run out, the last word received
    // is returned all the same, so the handshake state has to be checked separately.
    if (HS_GOOD()) break;
  }
  log_line("Result = $" + hex_word(word));
  return word;
}

}  // namespace kv::probe
