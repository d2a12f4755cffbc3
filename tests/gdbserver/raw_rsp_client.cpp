/*
 * Exchanges raw bytes with a server port on the loopback address and hands back what arrives,
 * neither checking nor acknowledging it. The constructor leaves fd_ at -1 when connecting fails,
 * so connected() has to be checked before any traffic. Both public receive calls only supply a
 * condition on the text so far; receive_while polls and reads until the condition is met, the line
 * goes quiet, or the connection fails or closes.
 */
#include "raw_rsp_client.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_packet.h"

namespace kv::gdbserver::testing {
namespace {

// A "#" counts only once two characters follow it: "+$OK#9a" is one frame, "+$OK#9" none yet.
int whole_frames(const std::string& text) {
  int frames = 0;
  for (std::size_t at = text.find('#'); at != std::string::npos && at + 2 < text.size();
       at = text.find('#', at + 3))
    ++frames;
  return frames;
}

}  // namespace

RawRspClient::RawRspClient(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  fd_ = fd;
}

RawRspClient::~RawRspClient() {
  if (fd_ >= 0) ::close(fd_);
}

void RawRspClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string RawRspClient::receive_frames(int frames, int quiet_ms) {
  return receive_while([frames](const std::string& text) { return whole_frames(text) < frames; }, quiet_ms);
}

std::string RawRspClient::receive_until(std::string_view ending, int count, int quiet_ms) {
  return receive_while(
      [ending, count](const std::string& text) {
        int found = 0;
        for (std::size_t at = text.find(ending); at != std::string::npos;
             at = text.find(ending, at + ending.size()))
          ++found;
        return found < count || !text.ends_with(ending);
      },
      quiet_ms);
}

std::string RawRspClient::receive_while(const std::function<bool(const std::string&)>& wanting,
                                        int quiet_ms) {
  std::string text;
  char buffer[65536];
  while (wanting(text)) {
    pollfd p{fd_, POLLIN, 0};
    // The quiet time starts afresh at each poll, so a steady trickle can keep the call going far
    // longer than quiet_ms.
    if (::poll(&p, 1, quiet_ms) <= 0) break;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

bool RawRspClient::closed_by_server(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  char byte;
  // A close with bytes of ours still unread arrives as a reset.
  const ssize_t n = ::recv(fd_, &byte, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

std::string RawRspClient::packet(std::string_view payload) {
  const std::uint8_t sum = compute_checksum(payload);
  // The payload goes in as given: a caller whose data needs escaping must escape it first, as the
  // checksum covers the bytes sent.
  return "$" + std::string(payload) + "#" + lower_hex_of_bytes({reinterpret_cast<const char*>(&sum), 1});
}

}  // namespace kv::gdbserver::testing
