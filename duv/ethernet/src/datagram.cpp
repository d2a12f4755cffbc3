// Building requests and waiting for the datagram that answers one.
#include "datagram.h"

#include <algorithm>
#include <string>

#include "kv/kstring.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace kv::ethernet::ethernet_detail {

std::vector<std::uint8_t> build_request(std::uint16_t message_type, std::uint16_t request_number,
                                        std::uint8_t packet_type, CommandBytes command,
                                        std::string_view trailer) {
  std::vector<std::uint8_t> request(sizeof(RequestHeader) + command.size() + trailer.size());
  write_be16(request.data(), message_type);
  write_be16(request.data() + 2, request_number);
  request[4] = packet_type;
  auto after_command = std::copy(command.begin(), command.end(), request.begin() + sizeof(RequestHeader));
  std::copy(trailer.begin(), trailer.end(), after_command);
  return request;
}

std::int64_t deadline_after_ms(std::uint32_t timeout_ms) {
  // The product is formed in 64 bits; in 32 bits it would overflow from 4,294,968 ms on.
  return get_time_microseconds() + std::int64_t{timeout_ms} * 1000;
}

bool wait_for_datagram(Datagram& datagram, std::size_t limit, std::int64_t deadline_us,
                       const DatagramFilter& accept) {
  for (;;) {
    std::int64_t remaining = deadline_us - get_time_microseconds();
    // Rounds up to whole milliseconds, so 1500 us left waits 2 ms and 1 us waits 1 ms instead of
    // turning into a zero wait before the deadline.
    std::uint32_t timeout_ms = remaining <= 0 ? 0 : static_cast<std::uint32_t>((remaining + 999) / 1000);
    datagram.length = udp_receive(datagram.bytes.data(), limit, datagram.address, datagram.port, timeout_ms);
    // The empty address marks a time-out. The length cannot, because a datagram of 0 bytes has
    // length 0 too.
    if (datagram.address.empty()) return false;
    if (accept(datagram)) return true;
    if (debug_log_active())
      debug_log("Ignored datagram from " + datagram.address.str() + ":" + std::to_string(datagram.port) +
                " type " + std::to_string(datagram.message_type()) + " number " +
                std::to_string(datagram.request_number()) + " length " + std::to_string(datagram.length));
    // A stream of foreign datagrams must not hold the wait past its deadline.
    if (get_time_microseconds() >= deadline_us) return false;
  }
}

void take_data_reply(const Datagram& answer, ReplyBuffer& reply) {
  const std::size_t length = std::min(answer.length, answer.bytes.size());
  // The test keeps the unsigned subtraction from wrapping on a short datagram: 10 bytes give a
  // payload of 4, while 6 or fewer give 0. The largest payload is 2000 - 6 = 1994 bytes, which
  // fits the reply buffer.
  const std::size_t payload = length > sizeof(ReplyHeader) ? length - sizeof(ReplyHeader) : 0;
  std::copy_n(answer.bytes.begin() + sizeof(ReplyHeader), payload, reply.bytes.begin());
  // Bytes beyond this length are left from earlier replies, so readers must stop at it.
  reply.length = static_cast<std::int32_t>(payload);
}

ShortStr255 block_number_text(std::uint16_t request_number) { return hex_word(request_number); }

}  // namespace kv::ethernet::ethernet_detail
