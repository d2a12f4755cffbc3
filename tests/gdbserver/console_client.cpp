/*
 * Blocking loopback sockets serve the console tests: a port is picked for the console, then a
 * client connects, writes, and gathers what comes back. The gathered text is kept for the client's
 * whole life, so a wait also finds text that arrived during an earlier one.
 */
#include "console_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::gdbserver::testing {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

std::uint16_t free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 makes bind choose a free port, and getsockname writes the choice back into address.
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

ConsoleClient::ConsoleClient(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

ConsoleClient::~ConsoleClient() {
  if (fd_ >= 0) ::close(fd_);
}

void ConsoleClient::send(std::string_view bytes) {
  if (fd_ >= 0) (void)!::write(fd_, bytes.data(), bytes.size());
}

std::string ConsoleClient::receive_until(std::string_view wanted, int quiet_ms) {
  while (received_.find(wanted) == std::string::npos) {
    // After a failed connect fd_ is -1, which poll ignores, so the wait simply times out.
    pollfd fds{fd_, POLLIN, 0};
    // The limit restarts with each chunk: at 2000, text arriving every 1500 ms keeps the loop
    // going.
    if (::poll(&fds, 1, quiet_ms) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    received_.append(buffer, static_cast<std::size_t>(n));
  }
  return received_;
}

}  // namespace kv::gdbserver::testing
