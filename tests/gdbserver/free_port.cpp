#include "free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "kv/gdbserver/gdb_tcp_server.h"

namespace kv::gdbserver::testing {
namespace {

// Below 32768, where the system's client ports begin.
constexpr std::uint32_t kFirstPort = 20000, kPortsTried = 12000;
constexpr std::uint32_t kServerPortStep = 2;
constexpr auto kServerPorts = static_cast<std::uint32_t>(kGdbPortCount);
constexpr std::uint32_t kSpan = kServerPortStep * kServerPorts;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// As the server binds: a port another socket only waits on still counts as free.
bool bindable(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopback(port);
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

}  // namespace

std::uint16_t free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

std::uint16_t free_server_port() {
  const std::uint32_t spans = kPortsTried / kSpan;
  const std::uint32_t first = static_cast<std::uint32_t>(::getpid()) % spans;
  for (std::uint32_t k = 0; k < spans; ++k) {
    const auto base = static_cast<std::uint16_t>(kFirstPort + ((first + k) % spans) * kSpan);
    bool all_free = true;
    for (std::uint32_t i = 0; i < kServerPorts && all_free; ++i)
      all_free = bindable(static_cast<std::uint16_t>(base + i * kServerPortStep));
    if (all_free) return base;
  }
  throw std::runtime_error("no free span of GDB server ports below 32768");
}

}  // namespace kv::gdbserver::testing
