// The thread packets, and the thread-aware forms of g, P, c and s. While
// kernel awareness is active the threads are the kernel's tasks and a task
// selected with Hg has g and P work on its saved context; otherwise the
// target answers as one with a single thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/gdbserver/connection_flags.h"

namespace kv::gdbserver {

// The longest thread-list reply, well inside the announced packet size.
inline constexpr std::size_t kThreadListReplyLimit = 480;

std::string set_thread(std::string_view payload);
std::string current_thread_query(std::string_view payload);
std::string thread_info_query(std::string_view payload);
std::string symbol_query(std::string_view payload);
std::string thread_extra_info(std::string_view payload);
std::string thread_alive(std::string_view payload);
std::string thread_read_all(std::string_view payload);
std::string thread_write_register(std::string_view payload);
// c and s forget the selected task first.
std::string thread_resume(ConnectionFlags& flags, std::string_view payload);
std::string thread_step(ConnectionFlags& flags, std::string_view payload);

// The part of a stop reply that names the running task: "thread:" + its id +
// ";" once awareness is active (the thread list is refreshed first), else
// empty; empty too when the running task is not in the lists. Awareness becomes active at the first stop that
// finds the kernel's scheduler running.
std::string thread_stop_field();

// The answer to "?": "S" + the signal, or, while awareness is active, "T" +
// the signal + the running task of the thread list as last rebuilt, so that
// a client that connects now takes the right task as the stopped one.
std::string last_stop_reply(std::uint8_t signal);

// Each character as two upper-case hex digits.
std::string hex_encode_text(std::string_view text);

}  // namespace kv::gdbserver
