// The few socket calls the server needs, with TCP_NODELAY on every socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::gdbserver {

struct ListenResult {
  int fd = -1;
  std::string error;  // why the port could not be bound, when fd < 0
};

ListenResult listen_on(const std::string& address, std::uint16_t port);
// The accepted socket, -1 when none was waiting.
int accept_client(int listener, std::string& peer_address);
void set_no_delay(int fd);
// Waits up to `timeout_ms` for bytes on `fd` or a signal on `wake_fd`;
// true when `fd` is readable (or closed by the peer).
bool wait_readable(int fd, int wake_fd, int timeout_ms);
// Bytes read into `buffer`; 0 when the peer closed, -1 on error.
long read_some(int fd, char* buffer, std::size_t size);
// Everything, or false when the peer is gone.
bool write_all(int fd, std::string_view bytes);
void close_socket(int fd);
// An eventfd that wakes waits from another thread.
int make_wake_fd();
void wake(int wake_fd);

}  // namespace kv::gdbserver
