// One IPv4 UDP endpoint over POSIX sockets: a bound local address and port
// range, datagram send to a host and port, and receive with a time-out that
// reports the sender. Waits go through the time base, so a fake clock ends a
// silent wait after one short real poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::ethernet {

struct DatagramSender {
  std::string address;  // dotted IPv4; empty when nothing arrived
  std::uint16_t port = 0;
};

class UdpSocket {
 public:
  // Opens the descriptor; throws std::system_error when the system refuses.
  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Where the next activation binds: an IPv4 address text (empty = any) and
  // the first free port of [first_port, last_port].
  void set_binding(std::string_view address, std::uint16_t first_port, std::uint16_t last_port);
  // Binds as configured (a new descriptor when inactive); throws
  // std::system_error with the reason when no port of the range is free or
  // the address is not a local IPv4 address.
  void activate();
  void deactivate() noexcept;
  bool active() const noexcept { return active_; }
  std::uint16_t local_port() const noexcept { return local_port_; }

  void set_broadcast(bool on);

  // Activates on first use. Throws std::system_error when the send fails.
  void send_to(std::string_view address, std::uint16_t port, const std::uint8_t* bytes, std::size_t length);
  // Waits until `timeout_ms` has passed on the time base for one datagram of
  // at most `datagram_limit` bytes (longer ones are cut); copies at most
  // `capacity` of its bytes into `buffer` and returns that count (0 when
  // nothing came; a datagram of 0 bytes also reads as 0).
  std::size_t receive(std::uint8_t* buffer, std::size_t capacity, std::size_t datagram_limit,
                      DatagramSender& sender, std::uint32_t timeout_ms);

 private:
  void open_descriptor();
  bool readable_within(int poll_ms);

  int fd_ = -1;
  bool active_ = false;
  bool broadcast_ = false;
  std::string bind_address_;
  std::uint16_t first_port_ = 0;
  std::uint16_t last_port_ = 0;
  std::uint16_t local_port_ = 0;
};

}  // namespace kv::ethernet
