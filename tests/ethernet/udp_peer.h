// A bare UDP socket on a loopback address that plays the device side of a
// test by hand: it sends datagrams built by the test and reads what the
// transport sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

using Bytes = std::vector<std::uint8_t>;

struct Received {
  Bytes bytes;
  std::string address;
  std::uint16_t port = 0;
};

class UdpPeer {
 public:
  // Binds address:port (port 0: any free one).
  explicit UdpPeer(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  const std::string& address() const { return address_; }
  std::uint16_t port() const { return port_; }
  void send_to(std::uint16_t port, const Bytes& bytes, const std::string& address = "127.0.0.1");
  // Waits up to timeout_ms of real time.
  std::optional<Received> receive(int timeout_ms = 200);
  // Everything already queued.
  std::vector<Received> drain();

 private:
  int fd_ = -1;
  std::string address_;
  std::uint16_t port_ = 0;
};

// Wire pieces, written from the datagram tables.
Bytes be16(std::uint16_t value);
Bytes concat(std::initializer_list<Bytes> parts);
Bytes text_bytes(const std::string& text);
// Acknowledgement: message type, request number.
Bytes ack(std::uint16_t type, std::uint16_t number);
// Data reply: type 3, request number, two header bytes, payload.
Bytes data_reply(std::uint16_t number, const Bytes& payload);

}  // namespace kvtest
