// The TCP side of the server: one listening port per core (base port B and
// B+2, B+4, ... for ten cores) on the configured address, a thread per
// client connection, and each batch of a client answered under the packet
// lock. Every socket has TCP_NODELAY; a client's thread wakes as soon as
// bytes arrive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::gdbserver {

inline constexpr int kGdbPortCount = 10;

// B, B+2, ..., B+18; nothing when the last would pass 65535.
std::optional<std::vector<std::uint16_t>> gdb_port_plan(std::uint32_t base_port);
// The core a local port serves, counted from 1.
std::int32_t core_of_port(std::uint16_t local_port, std::uint16_t base_port);

// Binds the ports of server_options() and starts listening; false after the
// launch failure is reported.
bool start_servers();
// Closes every listener and connection and waits for their threads.
void stop_servers();
// The ports listened on, in binding order (empty while stopped).
std::vector<std::uint16_t> listening_ports();

// Writes `text` unchanged to the connection that last sent a batch.
void send_to_gdb(std::string_view text);

// The process-wide packet lock: one batch talks to the target at a time.
void enter_server_lock();
void leave_server_lock();

}  // namespace kv::gdbserver
