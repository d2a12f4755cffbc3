// The network transport to stand-alone programmers and trace probes: the
// library's one UDP socket and its exchanges with the device at
// ethernet_ip_number:ethernet_port.
//
// A reply counts only when it comes from the address and port the request
// went to and echoes the request number; anything else is ignored with a
// trace line and does not extend the wait. The wire protocol has no
// authentication: a host that can see the requests can still answer them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kv/short_str.h"

namespace kv::ethernet {

inline constexpr std::uint16_t default_device_port = 8738;
inline constexpr std::uint16_t kLocalBasePort = 4369;
inline constexpr std::size_t kReplyBufferSize = 8192;
inline constexpr std::size_t kMaxRequestSize = 8192;
inline constexpr std::size_t kMaxDatagramSize = 2000;

enum class ErrorTypes : std::uint8_t { NoError = 0, AckError = 1, NakError = 2, DataError = 3 };

using BufferType = std::array<std::uint8_t, kReplyBufferSize>;

// The programmer layer's reply buffer, filled by ethernet_exchange.
struct ReplyBuffer {
  BufferType bytes{};
  std::int32_t length = 0;
  void clear() noexcept {
    length = 0;
    bytes[0] = 0;
  }
};

using CommandBytes = std::span<const std::uint8_t>;

// Binding of the local end. bind_network logs and returns false on failure;
// without a socket it does nothing and returns true.
bool bind_network(std::string_view address);
void bind_network_or_any(std::string_view address);
void save_ip_bind();
void restore_ip_bind();
bool ip_bind_active();
ShortStr255 bound_network_address();
// The message that kept the socket from being created; empty otherwise.
ShortStr255 ethernet_init_error();
// The local UDP port of the bound socket (0 when inactive or absent).
std::uint16_t ethernet_local_port();

void set_ethernet_ip_number(std::string_view address);
ShortStr255 get_ethernet_ip_number();
void set_ethernet_port(std::uint16_t port);
std::uint16_t get_ethernet_port();
// The port that opening by address and discovery use: default_device_port
// unless a tool or test chose another.
void set_configured_device_port(std::uint16_t port);
std::uint16_t configured_device_port();

void udp_send(std::string_view address, std::uint16_t port, const std::uint8_t* bytes, std::size_t length);
std::size_t udp_receive(std::uint8_t* buffer, std::size_t maximum, ShortStr255& sender_address,
                        std::uint16_t& sender_port, std::uint32_t timeout_ms);

std::uint16_t get_request_number();
void next_request_number();

// True once the device acknowledged (type 4) within two tries.
bool send_with_ack(CommandBytes command, std::uint8_t packet_type, std::uint32_t timeout_ms,
                   ErrorTypes& status, bool repeated);
// The request and its data reply; the payload lands in `reply`.
bool ethernet_exchange(CommandBytes command, std::uint8_t packet_type, std::uint32_t timeout_ms,
                       ErrorTypes& status, bool repeated, ReplyBuffer& reply);
// Set by a data reply to the last exchange, cleared by send_with_ack.
bool ethernet_reply_received();
bool ethernet_ping(std::uint32_t timeout_ms);
void broadcast_query(CommandBytes command, std::uint8_t packet_type);

// The port and request number of the last broadcast query; the discovery
// accepts answers only from that port with that number.
std::uint16_t broadcast_query_port();
std::uint16_t broadcast_query_request_number();

void report_network_notice(std::string_view text);

}  // namespace kv::ethernet
