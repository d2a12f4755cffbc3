// POSIX UDP endpoint used by the network transport.
#include "kv/ethernet/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "kv/time_base.h"

namespace kv::ethernet {
namespace {

// Longest real block per poll: under a fake clock a silent wait costs this
// once, under the real clock a wait is a run of such polls.
constexpr int kPollSliceMs = 10;

// Wraps one IPv4 datagram socket whose settings outlive its descriptor: deactivate closes the
// descriptor but keeps the binding and the broadcast choice, and activate opens a new one and
// applies them. Sending and receiving activate the socket themselves, so a closed one reopens on
// use. Failed opens, binds, sends and receives throw std::system_error with the error number,
// while a timeout is a plain return of 0.
[[noreturn]] void throw_errno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

sockaddr_in ipv4_address(std::string_view text, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (text.empty()) {
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return address;
  }
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string copy(text);
  // Only numeric dotted addresses pass, host names do not; malformed text sets no errno, hence the
  // explicit EINVAL.
  if (::inet_pton(AF_INET, copy.c_str(), &address.sin_addr) != 1)
    throw_errno(EINVAL, "Invalid IPv4 address " + copy);
  return address;
}

}  // namespace

UdpSocket::UdpSocket() { open_descriptor(); }

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) ::close(fd_);
}

void UdpSocket::open_descriptor() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw_errno(errno, "Socket creation failed");
}

// Only stores the values; a socket that is already active keeps its old binding until it is
// deactivated and activated again.
void UdpSocket::set_binding(std::string_view address, std::uint16_t first_port, std::uint16_t last_port) {
  bind_address_ = std::string(address);
  first_port_ = first_port;
  last_port_ = last_port;
}

void UdpSocket::activate() {
  if (active_) return;
  if (fd_ < 0) open_descriptor();
  int last_error = EADDRINUSE;
  // The counter is wider than a port, since a 16-bit one would wrap from 65535 to 0 and never end
  // the loop.
  for (std::uint32_t port = first_port_; port <= last_port_; ++port) {
    sockaddr_in address = ipv4_address(bind_address_, static_cast<std::uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      local_port_ = static_cast<std::uint16_t>(port);
      active_ = true;
      // The option belongs to the descriptor and is lost on close, so the remembered choice is
      // applied again.
      set_broadcast(broadcast_);
      return;
    }
    last_error = errno;
    // Only a port in use makes the next one worth trying; other errors end the search.
    if (last_error != EADDRINUSE) break;
  }
  throw_errno(last_error,
              "Could not bind socket to " + (bind_address_.empty() ? "any address" : bind_address_));
}

void UdpSocket::deactivate() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  active_ = false;
  local_port_ = 0;
}

void UdpSocket::set_broadcast(bool on) {
  broadcast_ = on;
  if (fd_ < 0) return;
  int value = on ? 1 : 0;
  if (::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0)
    throw_errno(errno, "SO_BROADCAST");
}

void UdpSocket::send_to(std::string_view address, std::uint16_t port, const std::uint8_t* bytes,
                        std::size_t length) {
  // Checked here because ipv4_address would turn empty text into the any-address.
  if (address.empty()) throw_errno(EDESTADDRREQ, "No address to send to");
  activate();
  sockaddr_in target = ipv4_address(address, port);
  if (::sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0)
    throw_errno(errno, "Send to " + std::string(address) + " failed");
}

bool UdpSocket::readable_within(int poll_ms) {
  pollfd entry{fd_, POLLIN, 0};
  int ready = ::poll(&entry, 1, poll_ms);
  // A poll interrupted by a signal counts as not readable, and receive goes round again.
  if (ready < 0 && errno != EINTR) throw_errno(errno, "Receive failed");
  return ready > 0 && (entry.revents & POLLIN) != 0;
}

std::size_t UdpSocket::receive(std::uint8_t* buffer, std::size_t capacity, std::size_t datagram_limit,
                               DatagramSender& sender, std::uint32_t timeout_ms) {
  sender = DatagramSender{};
  activate();
  const std::int64_t deadline = get_time_microseconds() + std::int64_t{timeout_ms} * 1000;
  for (;;) {
    std::int64_t remaining = deadline - get_time_microseconds();
    // Rounded up so that the last fraction of a millisecond still blocks: 300 us left gives 1 ms,
    // not a busy loop of zero polls, and 25 ms left gives one 10 ms slice.
    int poll_ms =
        remaining <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(kPollSliceMs, (remaining + 999) / 1000));
    if (readable_within(poll_ms)) break;
    // Tested after the poll, so a datagram already waiting is taken even with a zero timeout.
    if (remaining <= 0) return 0;
    // One slice at a time: under a test clock the time then moves with the
    // real polls, so a peer on another thread has the whole wait to answer.
    clock().idle(std::min<std::int64_t>(remaining, std::int64_t{poll_ms} * 1000));
  }
  std::vector<std::uint8_t> datagram(datagram_limit);
  sockaddr_in from{};
  socklen_t from_length = sizeof from;
  ssize_t got =
      ::recvfrom(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_length);
  if (got < 0) throw_errno(errno, "Receive failed");
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  sender.address = text;
  sender.port = ntohs(from.sin_port);
  // The datagram is consumed whole: with 600 bytes received and a capacity of 255, the caller gets
  // 255 and the rest is gone.
  std::size_t count = std::min(static_cast<std::size_t>(got), capacity);
  std::copy_n(datagram.begin(), count, buffer);
  return count;
}

}  // namespace kv::ethernet
