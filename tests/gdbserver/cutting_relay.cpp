/*
 * One thread accepts a single client, connects to the server and copies bytes both ways. The
 * client's bytes are regrouped into whole packets, so that the cut falls right behind one. After
 * it the server's bytes still reach the client, while the client's are read and dropped. The
 * waiting test and the thread share cut_ under the mutex.
 */
#include "cutting_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>

namespace kv::gdbserver::testing {
namespace {

// Bounds each poll, so the thread looks at stopping_ again at least this often while idle.
constexpr int kPollMs = 20;
constexpr std::size_t kChecksumDigits = 2;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE, which
    // would end the test process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

CuttingRelay::CuttingRelay(std::uint16_t server_port, std::string cut_after_prefix)
    : server_port_(server_port), cut_packet_start_("$" + std::move(cut_after_prefix)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  // On failure port_ stays 0 and no thread starts, which the destructor allows for with
  // joinable().
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

CuttingRelay::~CuttingRelay() {
  stopping_ = true;
  // The thread uses the descriptors until it ends, so they are closed only after the join.
  if (thread_.joinable()) thread_.join();
  close_fd(client_);
  close_fd(server_);
  close_fd(listener_);
}

bool CuttingRelay::wait_for_cut(int timeout_ms) {
  std::unique_lock lock(mutex_);
  // The predicate also catches a cut made before this call, whose notification nobody heard.
  return cut_seen_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return cut_; });
}

void CuttingRelay::pass_client_bytes(std::string& pending) {
  for (;;) {
    const std::size_t start = pending.find('$');
    // Bytes ahead of a packet, such as a "+" acknowledgement, go on at once; without a "$" that is
    // the whole text.
    send_all(server_, pending.substr(0, start));
    if (start == std::string::npos) {
      pending.clear();
      return;
    }
    pending.erase(0, start);
    const std::size_t hash = pending.find('#');
    // An unfinished packet stays in pending for the next read: "$g#6" has 4 bytes, but with "#" at
    // index 2 it needs 5.
    if (hash == std::string::npos || pending.size() < hash + 1 + kChecksumDigits) return;
    const std::string packet = pending.substr(0, hash + 1 + kChecksumDigits);
    pending.erase(0, packet.size());
    send_all(server_, packet);
    if (packet.starts_with(cut_packet_start_)) {
      const std::lock_guard lock(mutex_);
      cut_ = true;
      cut_seen_.notify_all();
      return;
    }
  }
}

void CuttingRelay::run() {
  pollfd waiting{listener_, POLLIN, 0};
  // Polling first keeps accept from blocking a relay that is destroyed before a client comes.
  while (!stopping_ && ::poll(&waiting, 1, kPollMs) <= 0) {
  }
  if (stopping_) return;
  client_ = ::accept(listener_, nullptr, nullptr);
  server_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in server = loopback(server_port_);
  if (::connect(server_, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) return;
  std::string pending;
  std::array<char, 4096> buffer;
  while (!stopping_) {
    std::array<pollfd, 2> fds{pollfd{client_, POLLIN, 0}, pollfd{server_, POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), kPollMs) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t count = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
      if (count <= 0) return;
      const std::string_view bytes(buffer.data(), static_cast<std::size_t>(count));
      if (i == 1) {
        send_all(client_, bytes);
        continue;
      }
      const std::lock_guard lock(mutex_);
      if (cut_) continue;  // nothing after the cut packet reaches the server
      pending.append(bytes);
    }
    // Only this thread writes cut_, so it reads it here without the lock. The lock above must be
    // released by now, because pass_client_bytes takes the same mutex.
    if (!cut_) pass_client_bytes(pending);
  }
}

}  // namespace kv::gdbserver::testing
