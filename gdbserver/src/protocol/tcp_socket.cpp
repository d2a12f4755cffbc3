/*
 * Wraps the IPv4 sockets of the server and an eventfd that lets another thread end a wait. A
 * listener from listen_on yields clients through accept_client, which are then polled with
 * wait_readable, read and written. Descriptors belong to the caller, who ends them with
 * close_socket.
 */
#include "tcp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::gdbserver {

// Sends small packets at once instead of holding them back to be merged, which would delay each
// short reply.
void set_no_delay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

ListenResult listen_on(const std::string& address, std::uint16_t port) {
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &socket_address.sin_addr) != 1)
    return {-1, "The address " + address + " is no IPv4 address. "};
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {-1, std::string(std::strerror(errno)) + ". "};
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  set_no_delay(fd);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    // The text is built before close, which may overwrite errno.
    const std::string error =
        "Could not bind socket " + address + ":" + std::to_string(port) + ": " + std::strerror(errno) + ". ";
    ::close(fd);
    return {-1, error};
  }
  return {fd, {}};
}

int accept_client(int listener, std::string& peer_address) {
  sockaddr_in peer{};
  // Must hold the buffer size on entry; accept4 replaces it with the size used.
  socklen_t size = sizeof peer;
  const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
  if (fd < 0) return -1;
  set_no_delay(fd);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  peer_address = text;
  return fd;
}

// False means a timeout, a failed or interrupted poll, or only a wake. Nothing here reads wake_fd,
// so once signalled it ends every later wait at once until its counter is read.
bool wait_readable(int fd, int wake_fd, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) <= 0) return false;
  // A hangup or error counts as readable, so that the next read reports it.
  return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Returns 0 when the peer has closed and -1 on an error; an interrupted call is repeated.
long read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, size, 0);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed connection into an error result instead of a SIGPIPE that would
    // end the process. send may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void close_socket(int fd) {
  if (fd >= 0) ::close(fd);
}

int make_wake_fd() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void wake(int wake_fd) {
  // An eventfd accepts only 8-byte values. A write can be turned down when the counter is full,
  // but then the descriptor is already readable, so the result is not needed.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
}

}  // namespace kv::gdbserver
