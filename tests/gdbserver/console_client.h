// A loopback client of the semihosting console, as a telnet client would be,
// and a port nobody listens on for the console to take.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::gdbserver::testing {

// A port the system gave and took back.
std::uint16_t free_loopback_port();

class ConsoleClient {
 public:
  explicit ConsoleClient(std::uint16_t port);
  ~ConsoleClient();
  ConsoleClient(const ConsoleClient&) = delete;
  ConsoleClient& operator=(const ConsoleClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(std::string_view bytes);
  // What arrived until the text holds `wanted`, or nothing came for `quiet_ms`.
  std::string receive_until(std::string_view wanted, int quiet_ms = 2000);

 private:
  int fd_ = -1;
  std::string received_;
};

}  // namespace kv::gdbserver::testing
