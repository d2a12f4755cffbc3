// Opening and closing the target connection through the session library, and
// what the connection prepares per core for the packet handlers.
#pragma once

#include <string>

namespace kv::gdbserver {

// False, with the launch failure already reported, when there is no device,
// the library cannot connect or a target description cannot be read.
bool open_target_connection();
// The same with the device files below `program_folder` (with its "/").
bool start_target_session(const std::string& program_folder);
void close_target_connection();

}  // namespace kv::gdbserver
