// The acknowledged request and the request with its data reply.
#include <algorithm>
#include <string>

#include "datagram.h"
#include "ethernet_state.h"
#include "kv/trace_log.h"

namespace kv::ethernet {

using namespace ethernet_detail;

namespace {

bool request_fits(CommandBytes command) {
  if (sizeof(RequestHeader) + command.size() <= kMaxRequestSize) return true;
  debug_log("Network request of " + std::to_string(command.size()) + " command bytes refused: over " +
            std::to_string(kMaxRequestSize) + " bytes");
  return false;
}

void notice(const char* what, std::uint16_t request_number) {
  report_network_notice(std::string(what) + state().ip_number.str() + " block number " +
                        block_number_text(request_number).str());
}

// Only the device the request went to may answer it, and only with its number.
DatagramFilter answer_of_current_request(std::uint16_t message_type_a, std::uint16_t message_type_b) {
  const ShortStr255 address = state().ip_number;
  const std::uint16_t port = state().port;
  const std::uint16_t number = state().request_number;
  return [=](const Datagram& d) {
    std::uint16_t type = d.message_type();
    return d.from(address, port) && (type == message_type_a || type == message_type_b) &&
           d.request_number() == number;
  };
}

// The acknowledgement waits of one exchange fit into the caller's time-out,
// so a device that is gone fails each request within that time-out.
std::uint32_t acknowledgement_wait_ms(std::uint32_t timeout_ms) {
  const std::uint32_t share = timeout_ms / (kAckTries * kReplyTries);
  return std::clamp<std::uint32_t>(share, 1, kExchangeAckTimeoutMs);
}

}  // namespace

bool send_with_ack(CommandBytes command, std::uint8_t packet_type, std::uint32_t timeout_ms,
                   ErrorTypes& status, bool repeated) {
  EthernetState& s = state();
  s.reply_received = false;
  status = ErrorTypes::NoError;
  if (s.socket == nullptr || !request_fits(command)) return false;
  const std::vector<std::uint8_t> request =
      build_request(repeated ? kMessageRepeated : kMessageRequest, s.request_number, packet_type, command);
  const DatagramFilter is_ack = answer_of_current_request(kMessageAccepted, kMessageRefused);
  Datagram answer;
  bool answered = false;
  for (int attempt = 0; attempt < kAckTries && !answered; ++attempt) {
    udp_send(s.ip_number, s.port, request.data(), request.size());
    answered = wait_for_datagram(answer, kMaxDatagramSize, deadline_after_ms(timeout_ms), is_ack);
  }
  if (!answered) {
    status = ErrorTypes::AckError;
    notice("*** ACK timed out on IP ", s.request_number);
    return false;
  }
  if (answer.message_type() == kMessageRefused) {
    status = ErrorTypes::NakError;
    notice("*** Recived NAK on IP ", s.request_number);
    return false;
  }
  return true;
}

bool ethernet_exchange(CommandBytes command, std::uint8_t packet_type, std::uint32_t timeout_ms,
                       ErrorTypes& status, bool repeated, ReplyBuffer& reply) {
  EthernetState& s = state();
  if (s.socket == nullptr) return false;
  if (!request_fits(command)) {
    status = ErrorTypes::DataError;
    // The number is spent as for any exchange, so the next request is never
    // taken for an answer to this one.
    next_request_number();
    return false;
  }
  const DatagramFilter is_data = answer_of_current_request(kMessageData, kMessageData);
  const std::uint32_t data_timeout_ms = timeout_ms + kDataWaitExtraMs;
  Datagram answer;
  bool answered = false;
  for (int attempt = 0; attempt < kReplyTries && !answered; ++attempt) {
    send_with_ack(command, packet_type, acknowledgement_wait_ms(timeout_ms), status, repeated);
    // Nothing acknowledged the request: no device heard it, and none answers it.
    if (status == ErrorTypes::AckError) continue;
    answered = wait_for_datagram(answer, kMaxDatagramSize, deadline_after_ms(data_timeout_ms), is_data);
  }
  if (answered) {
    take_data_reply(answer, reply);
    s.reply_received = true;
  } else {
    status = ErrorTypes::DataError;
    notice("*** DATA timed out on IP ", s.request_number);
  }
  next_request_number();
  return answered;
}

bool ethernet_reply_received() { return state().reply_received; }

}  // namespace kv::ethernet
