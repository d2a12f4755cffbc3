// The presence query used while a device restarts, and the discovery broadcast.
#include "datagram.h"
#include "ethernet_state.h"

namespace kv::ethernet {

using namespace ethernet_detail;

namespace {

// Sends two requests that bypass the acknowledged exchange: a ping that waits for a single answer,
// and a query sent with broadcasting enabled that returns without waiting. Both carry the current
// request number. The ping then moves it on, while the query leaves it unchanged and records it
// with the port for later reading.
constexpr std::uint8_t kDeviceInfoCommand = 0x20;
constexpr std::uint8_t kQueryPacketType = 1;

}  // namespace

bool ethernet_ping(std::uint32_t timeout_ms) {
  EthernetState& s = state();
  if (s.socket == nullptr) return false;
  const std::uint8_t command[] = {kDeviceInfoCommand};
  const std::vector<std::uint8_t> ping =
      build_request(kMessageRequest, s.request_number, kQueryPacketType, command, kServerMarker);
  udp_send(s.ip_number, s.port, ping.data(), ping.size());
  const ShortStr255 address = s.ip_number;
  const std::uint16_t port = s.port;
  const std::uint16_t number = s.request_number;
  bool answered = false;
  // Without a target address nothing was sent; the wait then accepts any datagram, but the result
  // stays false.
  if (!address.empty()) {
    Datagram answer;
    answered =
        wait_for_datagram(answer, kQueryDatagramLimit, deadline_after_ms(timeout_ms), [&](const Datagram& d) {
          return d.from(address, port) && d.type_low_byte() == kMessageData && d.request_number() == number;
        });
  } else {
    Datagram ignored;
    wait_for_datagram(ignored, kQueryDatagramLimit, deadline_after_ms(timeout_ms),
                      [](const Datagram&) { return true; });
  }
  // Spent even after a timeout, so a late answer does not match the next request.
  next_request_number();
  return answered;
}

void broadcast_query(CommandBytes command, std::uint8_t packet_type) {
  EthernetState& s = state();
  if (s.socket == nullptr) return;
  std::vector<std::uint8_t> query =
      build_request(kMessageRequest, s.request_number, packet_type, command, kServerMarker);
  // At most 255 bytes follow the header; the tail of a longer command is cut off.
  if (query.size() > sizeof(RequestHeader) + 255) query.resize(sizeof(RequestHeader) + 255);
  s.broadcast_port = s.port;
  s.broadcast_request_number = s.request_number;
  try {
    s.socket->set_broadcast(true);
    udp_send(s.ip_number, s.port, query.data(), query.size());
    // Reached even when sending fails, because udp_send swallows its exceptions.
    s.socket->set_broadcast(false);
  } catch (const std::exception&) {
  }
}

std::uint16_t broadcast_query_port() { return state().broadcast_port; }
std::uint16_t broadcast_query_request_number() { return state().broadcast_request_number; }

}  // namespace kv::ethernet
