// The link word, the hardware kind and the packet positions.
#include "link_state.h"

#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::unitwin {
namespace link_detail {

LinkState& link_state() {
  static UnitState<LinkState> s;
  return *s;
}

// A transmit index of 1 means an empty programmer packet, since positions start there. The reply
// index, the reply length and the last received value are left as they were.
void fail_link() {
  auto& s = link_state();
  s.hs_error = 0;
  s.usb_payload_count = 0;
  s.programmer_transmit_index = 1;
}

void log_link_line(const char* text) {
  if (debug_log_active()) debug_log(text);
}

}  // namespace link_detail

using link_detail::link_state;

std::uint16_t HS_ERROR() { return link_state().hs_error; }

// Zero takes the fail_link path, so writing it also drops whatever either packet path had queued;
// a nonzero value changes the word alone.
void set_HS_ERROR(std::uint16_t value) {
  if (value == 0)
    link_detail::fail_link();
  else
    link_state().hs_error = value;
}

std::uint16_t handshake_reload() { return link_state().handshake_reload; }
void set_handshake_reload(std::uint16_t value) { link_state().handshake_reload = value; }
std::uint32_t last_received_value() { return link_state().last_received_value; }
void set_last_received_value(std::uint32_t value) { link_state().last_received_value = value; }
KVhardware_type current_hardware_type() { return link_state().hardware; }
void set_current_hardware_type(KVhardware_type kind) { link_state().hardware = kind; }
bool handshake_check_enabled() { return link_state().handshake_check_enabled; }
void set_handshake_check_enabled(bool enabled) { link_state().handshake_check_enabled = enabled; }
std::uint8_t packet_code() { return link_state().packet_code; }
std::uint16_t usb_payload_count() { return link_state().usb_payload_count; }
std::uint16_t programmer_transmit_index() { return link_state().programmer_transmit_index; }
std::uint16_t programmer_reply_index() { return link_state().programmer_reply_index; }
std::int32_t programmer_reply_length() { return link_state().programmer_reply_length; }

// Empties both directions without touching HS_ERROR, so a failed link stays failed. Reply index 1
// with length 0 makes the unread count 0 - 1 + 1 = 0, and a receive before the next exchange then
// fails the link.
void reset_link_packets() {
  auto& s = link_state();
  s.usb_payload_count = 0;
  s.programmer_transmit_index = 1;
  s.programmer_reply_index = 1;
  s.programmer_reply_length = 0;
}

}  // namespace kv::unitwin
