// Single datagrams through the transport's socket; failures are swallowed.
#include <exception>

#include "ethernet_state.h"

namespace kv::ethernet {

using ethernet_detail::state;

// Passes single datagrams through the shared socket and turns exceptions into quiet results: a
// failed send looks like a successful one, and a failed receive returns 0 just as a timeout does.
void udp_send(std::string_view address, std::uint16_t port, const std::uint8_t* bytes, std::size_t length) {
  UdpSocket* socket = state().socket.get();
  if (socket == nullptr) return;
  try {
    socket->send_to(address, port, bytes, length);
  } catch (const std::exception&) {
  }
}

std::size_t udp_receive(std::uint8_t* buffer, std::size_t maximum, ShortStr255& sender_address,
                        std::uint16_t& sender_port, std::uint32_t timeout_ms) {
  // Cleared first, so an early return or an error leaves no sender from a previous call.
  sender_address.clear();
  sender_port = 0;
  UdpSocket* socket = state().socket.get();
  if (socket == nullptr) return 0;
  try {
    DatagramSender sender;
    std::size_t count = socket->receive(buffer, maximum, kMaxDatagramSize, sender, timeout_ms);
    sender_address = sender.address;
    sender_port = sender.port;
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kv::ethernet
