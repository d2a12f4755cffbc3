/*
 * Wraps one bound IPv4 UDP socket and builds the byte strings that tests send through it or
 * compare with. Sending and receiving share the socket, so an answer to a sent datagram arrives at
 * the port that port() reports. The builders stack up: be16 and concat make the headers in ack and
 * data_reply, with 16-bit numbers high byte first.
 */
#include "udp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kvtest {
namespace {

sockaddr_in address_of(const std::string& address, std::uint16_t port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  // inet_pton takes dotted addresses and not host names, so "localhost" throws.
  if (::inet_pton(AF_INET, address.c_str(), &out.sin_addr) != 1)
    throw std::runtime_error("bad address " + address);
  return out;
}

}  // namespace

UdpPeer::UdpPeer(const std::string& address, std::uint16_t port) : address_(address) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local = address_of(address, port);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
    throw std::runtime_error("peer bind " + address + ":" + std::to_string(port));
  // With port 0 the kernel chooses the port at bind, so the real number is read back here.
  socklen_t length = sizeof local;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
  port_ = ntohs(local.sin_port);
}

UdpPeer::~UdpPeer() { ::close(fd_); }

void UdpPeer::send_to(std::uint16_t port, const Bytes& bytes, const std::string& address) {
  sockaddr_in target = address_of(address, port);
  if (::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target) < 0)
    throw std::runtime_error("peer send");
}

std::optional<Received> UdpPeer::receive(int timeout_ms) {
  pollfd entry{fd_, POLLIN, 0};
  if (::poll(&entry, 1, timeout_ms) <= 0) return std::nullopt;
  // Larger than any UDP payload over IPv4, so no datagram is cut short. An empty datagram gives a
  // Received with no bytes, not nullopt.
  Bytes buffer(65536);
  sockaddr_in from{};
  socklen_t length = sizeof from;
  ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (got < 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(got));
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  return Received{buffer, text, ntohs(from.sin_port)};
}

// A time-out of 0 makes receive return at once, so the loop ends when the queue is empty.
std::vector<Received> UdpPeer::drain() {
  std::vector<Received> all;
  while (auto one = receive(0)) all.push_back(*one);
  return all;
}

Bytes be16(std::uint16_t value) {
  // 0x1234 becomes 0x12, 0x34; the cast keeps the low byte.
  return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

Bytes ack(std::uint16_t type, std::uint16_t number) { return concat({be16(type), be16(number)}); }

Bytes data_reply(std::uint16_t number, const Bytes& payload) {
  // Number 5 with payload 0x41 gives 00 03 00 05 01 00 41.
  return concat({be16(3), be16(number), Bytes{0x01, 0x00}, payload});
}

}  // namespace kvtest
