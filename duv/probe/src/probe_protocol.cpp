// Collecting, sending and receiving probe packets.
#include "kv/probe/probe_protocol.h"

#include <algorithm>
#include <string>

#include "kv/probe/probe_commands.h"
#include "kv/sap/sapinterface.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"
#include "probe_state.h"

using kv::sap::change_sap_timeout;
using kv::sap::CommandStream;
using kv::sap::CommsType;
using kv::sap::current_comms_type;
using kv::sap::reply_byte;
using kv::sap::reply_length;
using kv::sap::restore_sap_timeout;
using kv::sap::save_sap_timeout;
using kv::sap::send_sap_command;
using kv::transport::connection_settings;
using kv::transport::kUsbProbeHeaderSize;
using kv::transport::kUsbTethraBufferSize;
using kv::transport::open_port_state;
using kv::transport::TransportKind;
using kv::transport::usb_probe_bytes_available;
using kv::transport::usb_probe_driver;
using kv::transport::usb_probe_last_error;
using kv::transport::usb_probe_read;
using kv::transport::usb_probe_transfer;
using kv::transport::usb_receive_buffer;
using kv::transport::usb_transfer_buffer;
using kv::transport::usbtethra_type_type;

namespace kv::probe {
namespace probe_detail {
// Collects command bytes into a packet, exchanges it with the probe over USB or through a
// programmer, and hands out the reply. The send functions fill a transport's buffer, the last byte
// triggers the exchange and checks for the acknowledge, and the receive functions then take the
// reply bytes in order. HS_ERROR in this shared state links them: once it is bad, sending and
// receiving do nothing until it is set good again, so callers can check once after a sequence. USB
// counts start at 0, programmer counts and positions at 1.
ProbeProtocolState& protocol_state() {
  static UnitState<ProbeProtocolState> s;
  return *s;
}
}  // namespace probe_detail

namespace {

using probe_detail::protocol_state;

constexpr std::int64_t kReplyWaitUs = 1'000'000;
constexpr std::uint32_t kUsbTransferExtraMs = 100;
constexpr std::uint32_t kFtdiGraceMs = 50;
constexpr std::uint32_t kSapTimeoutExtraMs = 225;

void log_line(std::string_view text) { debug_log(std::string(hs_error_text().view()) + std::string(text)); }

// Setting the count to 1 empties the programmer packet. The USB count is left to the caller.
// HS_ERROR is set before logging because log_line puts the error text in front of the message.
void fail_exchange(std::string_view text) {
  auto& s = protocol_state();
  s.hs_error = kHsBad;
  s.net_command_count = 1;
  if (!text.empty()) log_line(text);
}

// The payload must fit what the probe accepts; a longer packet is lost as a
// whole rather than cut short on the wire.
bool packet_has_room(std::uint32_t collected) {
  // The argument is the zero-based index of the last byte to be added, so a packet of exactly the
  // maximum size still passes.
  if (collected < max_probe_packet_size()) return true;
  fail_exchange(" ERROR - PROBE PACKET LONGER THAN " + std::to_string(max_probe_packet_size()) +
                " BYTES : HS_ERROR := 0");
  protocol_state().usb_command_count = 0;
  return false;
}

// Bytes left from an earlier exchange would otherwise be taken for the acknowledge or the reply of
// the next one.
void purge_stray_usb_input() {
  while (usb_probe_bytes_available() >= 1) {
    log_line(" : WARNING - EXTRA CHARACTER REMOVED FROM PROTOCOL!");
    const std::uint32_t before = usb_probe_bytes_available();
    usb_probe_read(1);
    if (usb_probe_bytes_available() >= before) break;  // a driver that cannot drain
  }
}

void exchange_over_usb(std::uint32_t timeout_ms) {
  auto& s = protocol_state();
  purge_stray_usb_input();
  auto& frame = usb_transfer_buffer();
  // The length field covers the payload without the header, high byte first: 300 bytes give 0x01,
  // 0x2C.
  const std::uint16_t count = s.usb_command_count;
  frame[0] = 0xAA;
  frame[1] = 0x55;
  frame[2] = static_cast<std::uint8_t>(count >> 8);
  frame[3] = static_cast<std::uint8_t>(count);
  usb_probe_transfer(count + kUsbProbeHeaderSize, timeout_ms + kUsbTransferExtraMs);
  // Cleared before the outcome is known, so a failed packet is never sent again with the next one.
  s.usb_command_count = 0;
  if (usb_probe_bytes_available() < 1 || usb_probe_last_error() != 0) {
    // With this driver the answer may still arrive after the transfer returns, so it gets up to
    // about a second more. Other drivers fail at once.
    if (usb_probe_driver() == usbtethra_type_type::UsbTethra_FTDI) {
      const std::int64_t start = get_time_microseconds();
      for (Timeout t(kReplyWaitUs); !t.expired(); t.idle())
        if (usb_probe_bytes_available() >= 1 || usb_probe_last_error() != 0) break;
      const std::int64_t waited = get_time_microseconds() - start;
      // With a timeout of 200 ms the limit is 250 ms, so a silent full wait is late and fails
      // here. With 2000 ms the limit of 2050 ms is not reached, and the acknowledge check below
      // has to catch the missing byte.
      const bool late = waited > static_cast<std::int64_t>(timeout_ms + kFtdiGraceMs) * 1000;
      if ((usb_probe_bytes_available() < 1 && late) || usb_probe_last_error() != 0) {
        s.hs_error = kHsBad;
        return;
      }
    } else {
      // There is no return here: the acknowledge is still read, but even a good one does not clear
      // the error.
      s.hs_error = kHsBad;
    }
  }
  usb_receive_buffer()[0] = 0;  // nothing read must not pass for a stale acknowledge
  usb_probe_read(1);
  // Only the acknowledge is consumed; the reply bytes behind it stay with the driver for the
  // receive functions. HS_ERROR was already good on entry and is not set again.
  if (usb_receive_buffer()[0] != kProbeAcknowledge) {
    s.hs_error = kHsBad;
    log_line(" ERROR RECEIVING 0xEE FROM HARDWARE : HS_ERROR := 0");
  }
}

void exchange_over_programmer(std::uint32_t timeout_ms) {
  auto& s = protocol_state();
  // The buffer is filled from index 1, so index 2 holds the second collected byte, the command
  // code. The offset is added in place and wraps at 256.
  if (s.net_command_count >= 3)
    s.net_command_buffer[2] = static_cast<std::uint8_t>(s.net_command_buffer[2] + s.probe_command_offset);
  // At least two bytes are needed. For the packet 7, 148, 0 the count is 4 and last is 3: 148
  // becomes the command, the single 0 its data, and the leading 7 is not sent.
  const std::size_t last = s.net_command_count - 1u;
  if (last < 2) {
    fail_exchange(" ERROR RECEIVING RESPONSE FROM HARDWARE : HS_ERROR := 0");
    return;
  }
  CommandStream command(s.net_command_buffer[2]);
  command.add(std::span<const std::uint8_t>(s.net_command_buffer.data() + 3, last - 2));
  // No path returns between here and the restore, so the changed timeout cannot leak into later
  // commands.
  save_sap_timeout();
  change_sap_timeout(timeout_ms + kSapTimeoutExtraMs);
  const bool sent = send_sap_command(command, s.probe_packet_type);
  const std::int32_t length = sent ? reply_length() : 0;
  if (!sent) {
    fail_exchange(" ERROR RECEIVING RESPONSE FROM HARDWARE : HS_ERROR := 0");
  } else if (length < 1 || reply_byte(static_cast<std::size_t>(length - 1)) != kProbeAcknowledge) {
    fail_exchange(" ERROR RECEIVING 0xEE FROM HARDWARE : HS_ERROR := 0");
  } else {
    s.hs_error = kHsGood;
    // The acknowledge is the last reply byte here, unlike on USB, and is left out of the length:
    // five bytes received leave four to read, starting at position 1.
    s.net_read_position = 1;
    s.net_command_count = 1;
    s.net_reply_length = length - 1;
  }
  // Without this the length of an earlier reply would still count as unread bytes.
  if (!sent || length < 1) s.net_reply_length = 0;
  restore_sap_timeout();
}

// Unread reply bytes of the programmer (positions are 1-based).
std::uint16_t net_unread() {
  const auto& s = protocol_state();
  // Length 4 at position 3 leaves 2 bytes. A position beyond the end gives zero or less and is
  // reported as nothing unread.
  const std::int32_t unread = s.net_reply_length - s.net_read_position + 1;
  return unread > 0 ? static_cast<std::uint16_t>(unread) : 0;
}

// Waits up to about a second and stops early on a driver error. The final check also accepts bytes
// that came in during the last idle.
bool wait_for_usb_bytes(std::uint32_t needed) {
  if (usb_probe_bytes_available() >= needed) return true;
  for (Timeout t(kReplyWaitUs); !t.expired(); t.idle()) {
    if (usb_probe_bytes_available() >= needed) return true;
    if (usb_probe_last_error() != 0) break;
  }
  return usb_probe_bytes_available() >= needed;
}

// Reads `n` (1 or 2) reply bytes high first; false leaves HS_ERROR bad.
bool take_reply(std::uint32_t n, std::uint32_t& value) {
  auto& s = protocol_state();
  value = 0;
  if (probe_transport_kind() == TransportKind::usb_probe) {
    if (!wait_for_usb_bytes(n)) {
      s.hs_error = kHsBad;
      return false;
    }
    usb_probe_read(n);
    // The first byte is the more significant: 0x12, 0x34 gives 0x1234.
    for (std::uint32_t i = 0; i < n; ++i) value = value * 256 + usb_receive_buffer()[i];
    return true;
  }
  if (probe_transport_kind() == TransportKind::programmer) {
    // A reply that is too short is left unread; the position moves only when all n bytes are
    // there.
    if (net_unread() < n) {
      s.hs_error = kHsBad;
      return false;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      value = value * 256 + reply_byte(s.net_read_position - 1u);
      ++s.net_read_position;
    }
    return true;
  }
  return false;
}

// Reads a reply of any length in as few calls as the transport allows; what
// there is of a short reply is kept.
bool take_reply_bytes(std::span<std::uint8_t> out) {
  auto& s = protocol_state();
  if (probe_transport_kind() == TransportKind::usb_probe) {
    // The result is only used after the copy, so the bytes that did arrive reach the caller even
    // when the wait failed.
    const bool complete = wait_for_usb_bytes(static_cast<std::uint32_t>(out.size()));
    for (std::size_t done = 0; done < out.size();) {
      // Each read is limited by the space left in out, the size of the receive buffer and what the
      // driver has now. Zero means nothing more is there and ends the loop, which would otherwise
      // spin.
      const auto n = static_cast<std::uint32_t>(
          std::min({out.size() - done, kUsbTethraBufferSize, std::size_t{usb_probe_bytes_available()}}));
      if (n == 0) break;
      usb_probe_read(n);
      std::copy_n(usb_receive_buffer().begin(), n, out.begin() + static_cast<std::ptrdiff_t>(done));
      done += n;
    }
    if (!complete) s.hs_error = kHsBad;
    return complete;
  }
  if (probe_transport_kind() == TransportKind::programmer) {
    const std::size_t n = std::min<std::size_t>(out.size(), net_unread());
    for (std::size_t i = 0; i < n; ++i) out[i] = reply_byte(s.net_read_position - 1u + i);
    // Moved once after the copy, because the loop adds its own index to the old position.
    s.net_read_position = static_cast<std::uint16_t>(s.net_read_position + n);
    if (n == out.size()) return true;
    s.hs_error = kHsBad;
    return false;
  }
  return false;
}

}  // namespace

using probe_detail::protocol_state;

TransportKind probe_transport_kind() { return open_port_state().probe_transport_kind; }
std::uint16_t HS_ERROR() { return protocol_state().hs_error; }
void set_HS_ERROR(std::uint16_t value) { protocol_state().hs_error = value; }
// Any value other than kHsBad counts as good.
bool hs_error_good() { return protocol_state().hs_error != kHsBad; }
std::uint16_t hs_error_reset_value() { return protocol_state().hs_error_reset_value; }
std::uint32_t last_probe_value() { return protocol_state().last_probe_value; }
std::uint8_t probe_packet_type() { return protocol_state().probe_packet_type; }
void set_probe_packet_type(std::uint8_t type) { protocol_state().probe_packet_type = type; }
std::uint8_t probe_command_offset() { return protocol_state().probe_command_offset; }
bool probe_recovery_enabled() { return protocol_state().probe_recovery_enabled; }
void set_probe_recovery_enabled(bool enabled) { protocol_state().probe_recovery_enabled = enabled; }
bool probe_update_in_progress() { return protocol_state().probe_update_in_progress; }
void set_probe_update_in_progress(bool running) { protocol_state().probe_update_in_progress = running; }
std::uint16_t usb_command_count() { return protocol_state().usb_command_count; }
std::uint16_t net_command_count() { return protocol_state().net_command_count; }

// Drops a half-collected packet and any unread programmer reply. The programmer count restarts at
// 1 because its buffer is filled from index 1. HS_ERROR and the packet settings are not touched.
void reset_probe_packets() {
  auto& s = protocol_state();
  s.net_command_count = 1;
  s.net_read_position = 1;
  s.net_reply_length = 0;
  s.usb_command_count = 0;
}

ShortStr255 hs_error_text() { return hs_error_good() ? ShortStr255() : ShortStr255("(HS_ERROR=0!!!)"); }

void send_probe_byte(std::uint8_t b) {
  auto& s = protocol_state();
  // After a failure further bytes are dropped, so the rest of a command sequence has no effect.
  if (!hs_error_good()) return;
  if (probe_transport_kind() == TransportKind::usb_probe) {
    if (!packet_has_room(s.usb_command_count)) return;
    // The space before the payload is left free for the header, which exchange_over_usb writes
    // once the length is known.
    usb_transfer_buffer()[kUsbProbeHeaderSize + s.usb_command_count] = b;
    ++s.usb_command_count;
  } else if (probe_transport_kind() == TransportKind::programmer) {
    // The count is one ahead of the number of bytes collected, hence the minus 1.
    if (!packet_has_room(s.net_command_count - 1u)) return;
    s.net_command_buffer[s.net_command_count] = b;
    ++s.net_command_count;
  }
}

void send_probe_bytes(std::span<const std::uint8_t> bytes) {
  auto& s = protocol_state();
  // An empty span must stop here: with nothing collected, the index of its last byte would be 0 -
  // 1 and wrap to a huge value, failing the room check.
  if (!hs_error_good() || bytes.empty()) return;
  const TransportKind kind = probe_transport_kind();
  if (kind == TransportKind::usb_probe) {
    // Checks the index of the last new byte, so the span goes in whole or not at all: 10 bytes
    // collected plus 5 more gives 14, which must be below the maximum.
    if (!packet_has_room(s.usb_command_count + static_cast<std::uint32_t>(bytes.size()) - 1u)) return;
    std::copy(bytes.begin(), bytes.end(),
              usb_transfer_buffer().begin() + kUsbProbeHeaderSize + s.usb_command_count);
    s.usb_command_count = static_cast<std::uint16_t>(s.usb_command_count + bytes.size());
  } else if (kind == TransportKind::programmer) {
    if (!packet_has_room(s.net_command_count - 1u + static_cast<std::uint32_t>(bytes.size()) - 1u)) return;
    std::copy(bytes.begin(), bytes.end(), s.net_command_buffer.begin() + s.net_command_count);
    s.net_command_count = static_cast<std::uint16_t>(s.net_command_count + bytes.size());
  }
}

void send_last_probe_byte_timeout(std::uint8_t b, std::uint32_t timeout_ms) {
  if (!hs_error_good() || probe_transport_kind() == TransportKind::cable) return;
  send_probe_byte(b);
  // The last byte itself may have overflowed the packet, which discards it; going on would
  // exchange an empty one.
  if (!hs_error_good()) return;
  if (probe_transport_kind() == TransportKind::usb_probe)
    exchange_over_usb(timeout_ms);
  else
    exchange_over_programmer(timeout_ms);
}

void send_last_probe_byte(std::uint8_t b) { send_last_probe_byte_timeout(b, kLongProbeTimeoutMs); }

// A programmer reached over Ethernet gets the long timeout even here.
void send_last_probe_byte_short(std::uint8_t b) {
  const bool ethernet = probe_transport_kind() == TransportKind::programmer &&
                        current_comms_type() == CommsType::Comms_EthernetMode;
  send_last_probe_byte_timeout(b, ethernet ? kLongProbeTimeoutMs : kShortProbeTimeoutMs);
}

namespace {
template <typename Send>
void with_packet_settings(std::uint8_t packet_type, std::uint8_t offset, Send send) {
  // The exchange reads both settings from the shared state when it sends, so they are swapped for
  // the duration of the call and put back afterwards. Only the programmer path uses them; on USB
  // they have no effect.
  auto& s = protocol_state();
  const std::uint8_t saved_type = s.probe_packet_type;
  const std::uint8_t saved_offset = s.probe_command_offset;
  s.probe_packet_type = packet_type;
  s.probe_command_offset = offset;
  send();
  s.probe_packet_type = saved_type;
  s.probe_command_offset = saved_offset;
}
}  // namespace

void send_last_probe_byte_short_typed(std::uint8_t b, std::uint8_t packet_type, std::uint8_t offset) {
  with_packet_settings(packet_type, offset, [b] { send_last_probe_byte_short(b); });
}

void send_last_probe_byte_typed_timeout(std::uint8_t b, std::uint8_t packet_type, std::uint8_t offset,
                                        std::uint32_t timeout_ms) {
  with_packet_settings(packet_type, offset, [b, timeout_ms] { send_last_probe_byte_timeout(b, timeout_ms); });
}

void send_last_probe_byte_typed(std::uint8_t b, std::uint8_t packet_type, std::uint8_t offset) {
  send_last_probe_byte_typed_timeout(b, packet_type, offset, kLongProbeTimeoutMs);
}

// A failure returns 0, just like a real zero byte, so callers must look at HS_ERROR to tell them
// apart. The last probe value changes only on success.
std::uint8_t receive_probe_byte() {
  if (!hs_error_good()) {
    log_line(" : ALREADY ERROR HS_ERROR=0!!!!!!!!!!!!!!!!!!");
    return 0;
  }
  std::uint32_t value = 0;
  if (!take_reply(1, value)) {
    if (probe_transport_kind() == TransportKind::usb_probe) log_line(" : ERROR HS_ERROR=0 (100)");
    return 0;
  }
  protocol_state().last_probe_value = value;
  return static_cast<std::uint8_t>(value);
}

bool receive_probe_bytes(std::span<std::uint8_t> reply) {
  if (reply.empty()) return true;
  // Cleared before any check, so the part of a short reply that did not arrive reads as 0 and no
  // old content is left.
  std::fill(reply.begin(), reply.end(), std::uint8_t{0});
  if (!hs_error_good()) {
    log_line(" : ALREADY ERROR HS_ERROR=0!!!!!!!!!!!!!!!!!!");
    return false;
  }
  if (!take_reply_bytes(reply)) {
    if (probe_transport_kind() == TransportKind::usb_probe) log_line(" : ERROR HS_ERROR=0 (100)");
    return false;
  }
  // Only the final byte of the block is remembered, as if the bytes had been received singly.
  protocol_state().last_probe_value = reply.back();
  return true;
}

// Takes two bytes, high first, and remembers the whole 16-bit value. As with a single byte, 0 can
// also mean failure.
std::uint16_t RECV16() {
  if (!hs_error_good()) {
    log_line(" : RECV16 ERROR HS_ERROR=0!!!!!!!!!!!!!!!!!!");
    return 0;
  }
  std::uint32_t value = 0;
  if (!take_reply(2, value)) return 0;
  protocol_state().last_probe_value = value;
  return static_cast<std::uint16_t>(value);
}

std::uint16_t probe_bytes_available() {
  if (!hs_error_good()) return 0;
  // Capped before narrowing, since 65536 waiting bytes would otherwise become 0.
  if (probe_transport_kind() == TransportKind::usb_probe)
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(usb_probe_bytes_available(), 0xFFFF));
  if (probe_transport_kind() == TransportKind::programmer) return net_unread();
  return 0;
}

// Makes sending and receiving possible again after an error. Collected bytes and packet counts are
// not cleared directly here; reset_probe_packets does that.
void reset_probe_protocol() {
  auto& s = protocol_state();
  s.hs_error_reset_value = kHsGood;
  s.hs_error = kHsGood;
  connection_settings().io_delay_cnt = 0;
  probe_detail::reset_probe_command_state();
}

}  // namespace kv::probe
