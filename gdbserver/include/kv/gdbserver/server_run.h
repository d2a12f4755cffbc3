// The server's life after its start-up checks: the device notice, the
// hardware choice, the connection, the idle loop and the shutdown.
#pragma once

#include <string>

namespace kv::gdbserver {

inline constexpr int kExitConnectFailed = 1;
// A failed flash programming run ended the session.
inline constexpr int kExitProgrammingFailed = 1;

// The process exit code.
int run_server(const std::string& program_folder);

}  // namespace kv::gdbserver
