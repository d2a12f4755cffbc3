/*
 * Opens, names and closes the server's debug file on top of the trace log.
 */
#include "kv/gdbserver/server_log.h"

#include "kv/trace_log.h"

namespace kv::gdbserver {

void open_server_debug_file(std::string_view path, bool time_stamped) {
  // Set first, so the choice is already in force when the file opens.
  set_log_time_stamps(time_stamped);
  open_debug_log_file(path);
}

std::string timed_debug_file_name(std::string_view stamp) {
  std::string safe(stamp);
  // Characters awkward in file names become dashes: "1/2 10:30" gives
  // "gdbserverdebug-1-2-10-30.out".
  for (char& c : safe)
    if (std::string_view(" *&\\/:|<>\"").find(c) != std::string_view::npos) c = '-';
  return "gdbserverdebug-" + safe + ".out";
}

void finish_debug_log() {
  // With no file open there is nothing to finish, so a second call does nothing.
  if (!debug_log_file_open()) return;
  debug_log("Done.");
  close_debug_log();
}

// Hands the reply back unchanged, so a return statement can be wrapped in it.
std::string logged_reply(std::string reply) {
  debug_log("Result = " + reply);
  return reply;
}

}  // namespace kv::gdbserver
