/*
 * Records the first SIGINT or SIGTERM in an atomic, which stop_request translates for ordinary
 * code to poll and shut down in order. A second signal of either kind ends the process from within
 * the handler.
 */
#include "kv/gdbserver/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string_view>

#include "kv/gdbserver/console.h"
#include "kv/gdbserver/messages.h"

namespace kv::gdbserver {
namespace {

std::atomic<int> first_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void write_raw(std::string_view text) {
  const ssize_t ignored = ::write(STDOUT_FILENO, text.data(), text.size());
  static_cast<void>(ignored);
}

// Async-signal-safe: an atomic exchange, write(2) and _exit only.
void on_stop_signal(int signal) {
  int none = 0;
  // The exchange succeeds only while the slot holds 0, and nothing here resets it. Ctrl-C followed
  // by SIGTERM thus forces the exit, with the message chosen by the second signal.
  if (first_signal.compare_exchange_strong(none, signal)) return;
  write_raw(signal == SIGINT ? "CTRL-C Pressed Again. Forcing Halt.\n"
                             : "Kelvane GDB Server Terminating via SIGTERM. Forcing Halt.\n");
  ::_exit(kExitForcedHalt);
}

}  // namespace

void install_stop_signal_handlers() {
  // Zeroed flags leave SA_RESTART off, so a blocking system call can return with EINTR and let its
  // caller notice the stop.
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

StopRequest stop_request() {
  switch (first_signal.load()) {
    case SIGINT:
      return StopRequest::ctrl_c;
    case SIGTERM:
      return StopRequest::sigterm;
    default:
      return StopRequest::none;
  }
}

void report_stop_request(StopRequest request) {
  if (request == StopRequest::ctrl_c) {
    write_message(MessageLevel::plain, "");
    write_message(MessageLevel::plain, "CTRL-C Pressed. Terminating Gracefully...");
  } else if (request == StopRequest::sigterm) {
    write_message(MessageLevel::plain, "Kelvane GDB Server Terminating via SIGTERM.");
  }
}

}  // namespace kv::gdbserver
