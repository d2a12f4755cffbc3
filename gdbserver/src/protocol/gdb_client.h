// One client connection of the TCP server: its thread reads what the client
// sends and has each batch answered under the packet lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "kv/gdbserver/mi_command.h"
#include "kv/gdbserver/rsp_connection.h"

namespace kv::gdbserver {

class GdbClient : public std::enable_shared_from_this<GdbClient> {
 public:
  // `core`: the core the port serves. `gdb_mi`: the connection carries GDB/MI
  // lines, not remote-protocol packets.
  GdbClient(int fd, std::int32_t core, std::string peer_address, bool gdb_mi);
  ~GdbClient();
  GdbClient(const GdbClient&) = delete;
  GdbClient& operator=(const GdbClient&) = delete;

  void start();
  // Makes the thread end soon; join waits for it.
  void close();
  void join();
  bool finished() const { return finished_; }
  bool closing() const { return closing_; }
  // Nothing came from the client since it connected: it has changed nothing.
  bool silent() const { return !sent_bytes_; }
  std::int32_t core() const { return core_; }
  bool write(std::string_view text);

 private:
  void run();
  void serve_batch(std::string_view bytes);
  void serve_mi_batch(std::string_view bytes);

  int fd_;
  int wake_fd_;
  std::int32_t core_;
  std::string peer_address_;
  std::mutex write_mutex_;
  RspConnection rsp_;
  std::optional<MiConnection> mi_;
  std::int64_t last_bytes_at_ = 0;
  std::atomic<bool> sent_bytes_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// The server's side of a batch: the packet lock, and the client that sent
// the batch made the current one (selecting the core its port serves).
std::mutex& packet_lock();
void make_current_client(const std::shared_ptr<GdbClient>& client);

}  // namespace kv::gdbserver
