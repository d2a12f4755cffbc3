// The server's start-up steps that come before the command line's work, and
// the exit codes they end with.
#pragma once

#include <cstdint>
#include <string>

namespace kv::gdbserver {

inline constexpr int kExitRegistryTaken = 95;
inline constexpr int kExitSessionLibraryMissing = 96;

inline constexpr std::uint16_t kDefaultServerPort = 7224;
inline constexpr const char* kDefaultServerAddress = "127.0.0.1";

// "Loading library " + path + " ... ", then the binding; "Done." and two
// empty lines, or the launch failure. False when the library did not load.
bool load_session_library(const std::string& folder);
// The registry slot of the port and address, with its retries; the launch
// failure when it stays taken.
bool claim_server_port(std::uint16_t port, const std::string& address);

}  // namespace kv::gdbserver
