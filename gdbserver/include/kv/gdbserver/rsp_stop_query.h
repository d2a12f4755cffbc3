// "?": why the target last stopped.
#pragma once

#include <string>
#include <string_view>

#include "kv/gdbserver/connection_flags.h"

namespace kv::gdbserver {

// "X09" once after k; else the core's last stop (last_stop_reply). A client
// asks this first when it connects and then takes the core for halted, so a
// core still running (left so by a detach) is halted and reported with 02.
std::string stop_query_packet(ConnectionFlags& flags, std::string_view payload);

}  // namespace kv::gdbserver
