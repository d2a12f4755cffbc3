/*
 * Builds log text and tells the command routines which hardware they are talking to. The log
 * helpers ask debug_log_active() before they format, so the handshake prefix and the hex digits
 * cost nothing while the log is off. The hardware questions are asked afresh at each call, with no
 * answer kept here. Those about a driver require a USB probe first and so answer false on other
 * hardware, whatever driver is set.
 */
#include "command_support.h"

#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/cable_link.h"

using kv::transport::usb_probe_driver;
using kv::transport::usbtethra_type_type;

namespace kv::unitwin::command_detail {

void log_command(std::string_view text) {
  if (debug_log_active()) debug_log(format_handshake_state().str() + std::string(text));
}

void log_result(std::uint32_t value, int hex_digits) {
  if (debug_log_active()) debug_log("Result = $" + hex(value, hex_digits));
}

void log_line(std::string_view text) {
  if (debug_log_active()) debug_log(text);
}

// The width is rounded up to 2, 4 or 8 digits, and higher bits are cut: 0x1234 with 2 digits shows
// only 0x34.
std::string hex(std::uint32_t value, int digits) {
  if (digits <= 2) return hex_byte(static_cast<std::uint8_t>(value)).str();
  if (digits <= 4) return hex_word(static_cast<std::uint16_t>(value)).str();
  return hex_long(value).str();
}

std::uint16_t receive_word() {
  RECV16();
  return static_cast<std::uint16_t>(last_received_value());
}

bool on_cable() { return current_hardware_type() == KVhardware_type::KVParallelBDMCable; }
bool on_usb_probe() { return current_hardware_type() == KVhardware_type::KVUSBTethra; }
bool on_programmer() { return current_hardware_type() == KVhardware_type::KVHalberdTorvex; }
bool on_probe_firmware_library() {
  return on_usb_probe() && usb_probe_driver() == usbtethra_type_type::Usbtethra_PIRREL;
}
bool on_usb_driver_kit() { return on_usb_probe() && usb_probe_driver() == usbtethra_type_type::Usbtethra_WD; }

}  // namespace kv::unitwin::command_detail
