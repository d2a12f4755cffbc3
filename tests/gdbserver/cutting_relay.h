// A TCP relay between one client and a server port that stops passing the
// client's bytes once it has passed the first packet with a given prefix:
// the client can then be made to vanish at that exact point of its exchange.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kv::gdbserver::testing {

class CuttingRelay {
 public:
  CuttingRelay(std::uint16_t server_port, std::string cut_after_prefix);
  // Closes both sides: the server sees its client leave.
  ~CuttingRelay();
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  std::uint16_t port() const { return port_; }
  // True once the packet has been passed on, within `timeout_ms`.
  bool wait_for_cut(int timeout_ms);

 private:
  void run();
  // Passes the whole packets of `pending` on, up to and with the cut one.
  void pass_client_bytes(std::string& pending);

  std::uint16_t server_port_;
  std::string cut_packet_start_;
  int listener_ = -1;
  int client_ = -1;
  int server_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable cut_seen_;
  bool cut_ = false;
  std::thread thread_;
};

}  // namespace kv::gdbserver::testing
