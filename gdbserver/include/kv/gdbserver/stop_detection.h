// The check after every batch: a lost target ends the session, a running
// core that halted gets its stop reply; and the client's interrupt byte.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "kv/gdbserver/connection_flags.h"

namespace kv::gdbserver {

// How long the target state may keep changing before the check gives up,
// and the pause between its polls.
inline constexpr std::chrono::milliseconds kSettleLimit{500};
inline constexpr std::chrono::milliseconds kSettlePoll{1};

// Set when the session library reports the target or the debug interface
// gone (by a connection thread); the main loop then ends the program.
std::atomic<bool>& session_ended();

// Polls get_target_state until it reports a settled state; false when it
// did not settle within kSettleLimit.
bool wait_until_target_settled();
// "05", or "02" once after an interrupt; kept as the core's last signal.
std::string stop_signal();
// "T" + the stop signal, the watchpoint hit and the running task.
std::string stop_reply();

// Sends `data` as a packet GDB did not ask for just now (a stop reply, a
// File-I/O request), after the acknowledgement the client is owed.
void send_packet_to_gdb(const ConnectionFlags& flags, std::string data);

void check_running_target_stopped(const ConnectionFlags& flags);
void handle_interrupt(const ConnectionFlags& flags);

}  // namespace kv::gdbserver
