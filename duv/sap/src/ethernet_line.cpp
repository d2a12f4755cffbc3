// Requests over the network transport. A refused request that still got its
// data reply is repeated once, marked as a repeat.
#include "kv/ethernet/ethernet.h"
#include "line_io.h"
#include "sap_state.h"

using kv::ethernet::ErrorTypes;
using kv::ethernet::ethernet_exchange;
using kv::ethernet::ethernet_reply_received;
using kv::ethernet::ReplyBuffer;
using kv::ethernet::send_with_ack;

namespace kv::sap::sap_detail {

namespace {

constexpr std::uint32_t kTransmitAckTimeoutMs = 250;

}  // namespace

bool send_ethernet(const CommandStream& command, std::uint8_t packet_type) {
  ReplyBuffer& reply = state().reply;
  ErrorTypes status = ErrorTypes::NoError;
  ethernet_exchange(command.bytes(), packet_type, state().timeout_ms, status, false, reply);
  if (status == ErrorTypes::NakError)
    ethernet_exchange(command.bytes(), packet_type, state().timeout_ms, status, true, reply);
  if (status != ErrorTypes::NoError) {
    reply.length = 3;
    reply.bytes[0] = 0;
    reply.bytes[1] = 0;
    return false;
  }
  return ethernet_reply_received();
}

bool transmit_ethernet(const CommandStream& command, std::uint8_t packet_type) {
  ErrorTypes status = ErrorTypes::NoError;
  send_with_ack(command.bytes(), packet_type, kTransmitAckTimeoutMs, status, false);
  return ethernet_reply_received();
}

}  // namespace kv::sap::sap_detail
