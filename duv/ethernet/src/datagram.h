// Wire layout of the transport's datagrams (big-endian numbers).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "kv/ethernet/ethernet.h"
#include "kv/packed.h"
#include "kv/short_str.h"

namespace kv::ethernet::ethernet_detail {

inline constexpr std::uint16_t kMessageRequest = 3;
inline constexpr std::uint16_t kMessageRepeated = 7;
inline constexpr std::uint16_t kMessageAccepted = 4;
inline constexpr std::uint16_t kMessageRefused = 6;
inline constexpr std::uint16_t kMessageData = 3;

// Ends a ping and a broadcast query; also how the collection tells such a
// query apart from an answer.
inline constexpr std::string_view kServerMarker{"\x07Server", 7};

struct KV_PACKED RequestHeader {
  std::uint8_t message_type[2];
  std::uint8_t request_number[2];
  std::uint8_t packet_type;
};
KV_CHECK_RECORD(RequestHeader, 5);
KV_CHECK_OFFSET(RequestHeader, request_number, 2);
KV_CHECK_OFFSET(RequestHeader, packet_type, 4);

struct KV_PACKED ReplyHeader {
  std::uint8_t message_type[2];
  std::uint8_t request_number[2];
  std::uint8_t not_read[2];
};
KV_CHECK_RECORD(ReplyHeader, 6);
KV_CHECK_OFFSET(ReplyHeader, request_number, 2);

std::vector<std::uint8_t> build_request(std::uint16_t message_type, std::uint16_t request_number,
                                        std::uint8_t packet_type, CommandBytes command,
                                        std::string_view trailer = {});

struct Datagram {
  std::array<std::uint8_t, kMaxDatagramSize> bytes{};
  std::size_t length = 0;
  ShortStr255 address;
  std::uint16_t port = 0;

  // A datagram shorter than 4 bytes reads as type 0, number 0.
  std::uint16_t message_type() const noexcept { return length < 4 ? 0 : read_be16(bytes.data()); }
  std::uint16_t request_number() const noexcept { return length < 4 ? 0 : read_be16(bytes.data() + 2); }
  std::uint8_t type_low_byte() const noexcept { return length < 4 ? 0 : bytes[1]; }
  bool from(std::string_view peer_address, std::uint16_t peer_port) const noexcept {
    return address == peer_address && port == peer_port;
  }
};

using DatagramFilter = std::function<bool(const Datagram&)>;

// The payload of a data reply into `reply`; a reply of no more than its
// header carries none.
void take_data_reply(const Datagram& answer, ReplyBuffer& reply);

// Waits until `deadline_us` on the time base for a datagram of at most
// `limit` bytes that `accept` takes. Others are ignored with a trace line and
// leave the deadline as it was. False when the deadline passed.
bool wait_for_datagram(Datagram& datagram, std::size_t limit, std::int64_t deadline_us,
                       const DatagramFilter& accept);

std::int64_t deadline_after_ms(std::uint32_t timeout_ms);

ShortStr255 block_number_text(std::uint16_t request_number);

}  // namespace kv::ethernet::ethernet_detail
