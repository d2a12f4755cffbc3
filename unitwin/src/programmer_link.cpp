// A packet as one exchange with the stand-alone programmer: the whole packet
// goes out under the current packet code, and the reply ends with 0xEE,
// which is no part of the reply data.
#include <span>

#include "kv/sap/sap_params.h"
#include "kv/sap/sapinterface.h"
#include "kv/unitwin/cable_link.h"
#include "link_paths.h"
#include "link_state.h"

using kv::sap::change_sap_timeout;
using kv::sap::CommandStream;
using kv::sap::reply_byte;
using kv::sap::reply_length;
using kv::sap::restore_sap_timeout;
using kv::sap::save_sap_timeout;
using kv::sap::send_sap_command;

namespace kv::unitwin::link_detail {
namespace {

constexpr std::uint32_t kLinkExtraMs = 225;

// Element `index` (1-based) of the reply.
std::uint8_t reply_element(std::int32_t index) { return reply_byte(static_cast<std::size_t>(index - 1)); }

std::uint8_t take_reply_element() {
  auto& s = link_state();
  return reply_element(s.programmer_reply_index++);
}

}  // namespace

void programmer_queue_byte(std::uint8_t b) {
  auto& s = link_state();
  if (s.programmer_transmit_index > kProgrammerPacketCapacity) {
    log_link_line("SEND_PROBE_BYTE : PROGRAMMER PACKET LONGER THAN THE TRANSMIT BUFFER - HS_ERROR := 0");
    fail_link();
    return;
  }
  s.programmer_packet[s.programmer_transmit_index] = b;
  ++s.programmer_transmit_index;
}

void programmer_exchange(std::uint32_t timeout_ms) {
  auto& s = link_state();
  const std::span<const std::uint8_t> packet(s.programmer_packet.data() + 1,
                                             s.programmer_transmit_index - 1u);
  CommandStream stream(packet.front());
  stream.add(packet.subspan(1));
  s.programmer_transmit_index = 1;
  save_sap_timeout();
  change_sap_timeout(timeout_ms + kLinkExtraMs);
  const bool sent = send_sap_command(stream, s.packet_code);
  restore_sap_timeout();
  // A reply of no bytes has no acknowledge to look at.
  const std::int32_t length = sent ? reply_length() : 0;
  if (length < 1 || reply_element(length) != kProbeAcknowledge) {
    fail_link();
    s.programmer_reply_length = 0;
    return;
  }
  s.hs_error = kHandshakeFull;
  s.programmer_reply_index = 1;
  s.programmer_reply_length = length - 1;
}

std::uint8_t programmer_receive_byte() {
  if (programmer_unread_bytes() < 1) {
    fail_link();
    return 0;
  }
  const std::uint8_t value = take_reply_element();
  link_state().last_received_value = value;
  return value;
}

void programmer_receive_word() {
  auto& s = link_state();
  if (programmer_unread_bytes() < 1) {
    fail_link();
    return;
  }
  s.last_received_value = take_reply_element();
  if (programmer_unread_bytes() < 1) {
    fail_link();
    return;
  }
  s.last_received_value = s.last_received_value * 256 + take_reply_element();
}

std::uint16_t programmer_unread_bytes() {
  const auto& s = link_state();
  const std::int32_t unread = s.programmer_reply_length - s.programmer_reply_index + 1;
  return unread > 0 ? static_cast<std::uint16_t>(unread) : 0;
}

}  // namespace kv::unitwin::link_detail
