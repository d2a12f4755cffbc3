// The semihosting console server: a small line server on one port (default
// 51794) that greets each client with "Kelvane Semihosting Console". Only the
// first connected client is served: target output goes to it, and what it
// types goes to the console input, as much as fits; the rest waits in its
// connection. Telnet negotiation bytes are dropped, and a line end (CR, CR LF,
// CR NUL or LF) arrives as one LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::gdbserver {

inline constexpr std::uint16_t kDefaultConsolePort = 51794;
inline constexpr std::string_view kConsoleGreeting = "Kelvane Semihosting Console";

// True when the server runs afterwards; a running server stays on its port.
bool start_telnet_server(const std::string& address, std::uint16_t port);
void stop_telnet_server();
// 0 while stopped.
std::uint16_t telnet_server_port();
// To the first connected client; nothing without one.
void send_to_console_client(std::string_view text);

// Telnet's in-band commands taken out of a client's bytes, across reads.
class TelnetInputFilter {
 public:
  // The data bytes of `in`, written to `out` (never more than in.size()); their count.
  std::size_t filter(std::string_view in, char* out);

 private:
  enum class State : std::uint8_t { data, command, option, subnegotiation, subnegotiation_command };
  State state_ = State::data;
  bool after_cr_ = false;
};

}  // namespace kv::gdbserver
