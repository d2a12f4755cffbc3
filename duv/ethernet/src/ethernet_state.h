// The process-wide state of the network transport and the discovery list.
#pragma once

#include <cstdint>
#include <memory>

#include "kv/ethernet/device_info.h"
#include "kv/ethernet/ethernet.h"
#include "kv/ethernet/udp_socket.h"
#include "kv/short_str.h"

namespace kv::ethernet::ethernet_detail {

inline constexpr int kAckTries = 2;
inline constexpr int kReplyTries = 2;
inline constexpr std::uint32_t kExchangeAckTimeoutMs = 250;
inline constexpr std::uint32_t kDataWaitExtraMs = 200;
inline constexpr std::size_t kQueryDatagramLimit = 255;

struct EthernetState {
  EthernetState();  // unit start, up to the first bind
  bool bound_at_start = false;
  std::unique_ptr<UdpSocket> socket;  // none when its creation failed
  ShortStr255 init_error;
  ShortStr255 bound_network_address;
  bool saved_socket_active = false;
  ShortStr255 ip_number;
  std::uint16_t port = 0;
  std::uint16_t configured_port = default_device_port;
  std::uint16_t request_number = 1;
  bool reply_received = false;
  std::uint16_t broadcast_port = 0;
  std::uint16_t broadcast_request_number = 0;
  DeviceList devices{};
  std::int32_t device_count = 0;
  std::uint32_t least_discovery_wait_ms = 0;
  std::size_t discovery_answers_awaited = kMaxDiscoveryAnswers;
};

EthernetState& state();

}  // namespace kv::ethernet::ethernet_detail
