// SIGINT and SIGTERM: the handler only records the signal (and ends the
// process at once on the second one); the main loop prints and shuts down.
#pragma once

namespace kv::gdbserver {

inline constexpr int kExitForcedHalt = 99;

enum class StopRequest { none, ctrl_c, sigterm };

void install_stop_signal_handlers();
// The first stop signal seen so far.
StopRequest stop_request();
// The console lines of the first stop signal.
void report_stop_request(StopRequest request);

}  // namespace kv::gdbserver
