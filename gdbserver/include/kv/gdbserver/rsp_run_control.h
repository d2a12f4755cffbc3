// c, s, R, k and D on the current core.
#pragma once

#include <string>
#include <string_view>

#include "kv/gdbserver/connection_flags.h"

namespace kv::gdbserver {

// Resumes (unless the core's skip_resume is set); the stop reply comes later.
std::string resume_packet(ConnectionFlags& flags, std::string_view payload);
// One step; answers its stop reply.
std::string step_packet(ConnectionFlags& flags, std::string_view payload);
std::string restart_packet(ConnectionFlags& flags, std::string_view payload);
std::string kill_packet(ConnectionFlags& flags, std::string_view payload);
// Removes every breakpoint and leaves the core running.
std::string detach_packet(ConnectionFlags& flags, std::string_view payload);

}  // namespace kv::gdbserver
