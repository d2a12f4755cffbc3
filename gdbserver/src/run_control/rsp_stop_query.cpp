#include "kv/gdbserver/rsp_stop_query.h"

#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_threads.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/stop_detection.h"

namespace kv::gdbserver {
namespace {

bool target_runs() { return wait_until_target_settled() && session_api().target_running() != 0; }

void halt_for_client() {
  write_message(MessageLevel::plain, "Target is running: halting it for the connecting client.");
  session_api().target_halt();
  CoreDebugInfo& record = current_core_debug_info();
  record.running = false;
  record.interrupted = true;
  stop_signal();
  // A new stop: the reply names the task running now, not the one of the stop before the detach.
  thread_stop_field();
}

}  // namespace

std::string stop_query_packet(ConnectionFlags& flags, std::string_view) {
  if (flags.target_killed) {
    flags.target_killed = false;
    return "X09";
  }
  if (target_runs()) halt_for_client();
  return last_stop_reply(current_core_debug_info().last_signal);
}

}  // namespace kv::gdbserver
