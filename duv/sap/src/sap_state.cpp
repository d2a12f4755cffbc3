// Load-time state of the programmer protocol, the reply accessors and the
// reply time-out.
#include "sap_state.h"

#include <algorithm>

#include "kv/packed.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

using kv::ethernet::ReplyBuffer;

namespace kv::sap {

namespace sap_detail {

// The object is built on the first call, so code running during static initialisation can use it
// too.
SapState& state() {
  static UnitState<SapState> s;
  return *s;
}

}  // namespace sap_detail

using sap_detail::state;

const ReplyBuffer& sap_reply() { return state().reply; }
std::int32_t reply_length() { return state().reply.length; }
std::uint8_t reply_first_byte() { return state().reply.bytes[0]; }

// Bytes past the reply's end read as 0, never as a left-over of an earlier reply.
std::uint8_t reply_byte(std::size_t index) {
  // A negative length is raised to 0 before the unsigned conversion; otherwise it would turn into
  // a huge limit and let every index through.
  const ReplyBuffer& reply = state().reply;
  return index < static_cast<std::size_t>(std::max(reply.length, 0)) ? reply.bytes[index] : 0;
}

// High byte first. A reply shorter than two bytes is filled with zeros at the low end: a single
// byte 0x12 reads as 0x1200.
std::uint16_t reply_word() {
  const std::uint8_t bytes[2] = {reply_byte(0), reply_byte(1)};
  return read_be16(bytes);
}

std::uint32_t reply_long() {
  const std::uint8_t bytes[4] = {reply_byte(0), reply_byte(1), reply_byte(2), reply_byte(3)};
  return read_be32(bytes);
}

// The clamped length is written back to the shared reply, so after a 300-byte reply reply_length
// gives 255 and reply_byte returns 0 from index 255 on.
ShortStr255 get_reply_string() {
  ReplyBuffer& reply = state().reply;
  reply.length = std::clamp<std::int32_t>(reply.length, 0, ShortStr255::capacity);
  return ShortStr255(std::string_view(reinterpret_cast<const char*>(reply.bytes.data()), reply.length));
}

void set_sap_timeout(std::uint32_t ms) { state().timeout_ms = ms; }
std::uint32_t get_sap_timeout() { return state().timeout_ms; }
// There is one saved value: a second save before the restore overwrites the first.
// ScopedSapTimeout keeps its own copy and can be nested.
std::uint32_t save_sap_timeout() {
  state().saved_timeout_ms = state().timeout_ms;
  return state().timeout_ms;
}
void change_sap_timeout(std::uint32_t ms) { set_sap_timeout(ms); }
void restore_sap_timeout() { state().timeout_ms = state().saved_timeout_ms; }

CommsType current_comms_type() { return state().comms; }
// Changes the mode alone; port_open stays as it was, and the serial and USB senders refuse to work
// while it is false.
void select_comms_type(CommsType comms) { state().comms = comms; }
bool sap_port_open() { return state().port_open; }
std::int32_t sap_serial_port_number() { return state().serial_port; }

// The pointer is kept, not the object, so the object must stay alive while it is set here.
void set_sap_usb_access(SapUsbAccess* access) { state().usb = access; }
SapUsbAccess* sap_usb_access() { return state().usb; }

void report_comms_error(std::string_view text) {
  if (debug_log_active()) debug_log(text);
}

}  // namespace kv::sap
