/*
 * Serves the packets that run, step, restart, kill or detach the target. The handlers drive the
 * session library and keep the current core's debug record in line with it, since the stop check
 * later relies on that record. Where no answer is due at once they clear reply_due and return an
 * empty text; a resumed target is answered later, by the stop reply.
 */
#include "kv/gdbserver/rsp_run_control.h"

#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_breakpoints.h"
#include "kv/gdbserver/semihosting_host_files.h"
#include "kv/gdbserver/server_log.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/stop_detection.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/trace_log.h"

namespace kv::gdbserver {
namespace {

void resume_target() {
  session_api().target_resume();
  write_message(MessageLevel::command, "Resuming Target");
}

}  // namespace

std::string resume_packet(ConnectionFlags& flags, std::string_view payload) {
  debug_log("Resume(" + std::string(payload) + ")");
  CoreDebugInfo& record = current_core_debug_info();
  // With skip_resume set, the library is not called, yet the record still counts as running below.
  // The mark holds for one packet.
  if (!record.skip_resume) {
    if (breakpoint_write_failed())
      write_message(MessageLevel::plain, "Warning - Not all breakpoints could be written.");
    breakpoint_write_failed() = false;
    resume_target();
  }
  // Without this the stop check would return early and the client would get no stop reply.
  record.running = true;
  record.skip_resume = false;
  flags.reply_due = false;
  return logged_reply("");
}

std::string step_packet(ConnectionFlags&, std::string_view payload) {
  debug_log("Step(" + std::string(payload) + ")");
  session_api().target_step();
  // A step is answered at once, so running is not set; building the reply also uses up a pending
  // interrupt mark.
  const std::string reply = stop_reply();
  write_message(MessageLevel::command, "Stepping");
  return logged_reply(reply);
}

std::string restart_packet(ConnectionFlags& flags, std::string_view payload) {
  debug_log("Restart(" + std::string(payload) + ")");
  session_api().target_reset();
  // Puts the record back to its default values, so nothing from the run before carries over.
  reset_core_debug_info(current_core());
  flags.reply_due = false;
  write_message(MessageLevel::command, "Target Restart");
  return logged_reply("");
}

std::string kill_packet(ConnectionFlags& flags, std::string_view payload) {
  debug_log("Kill(" + std::string(payload) + ")");
  write_message(MessageLevel::command, "Kill");
  flags.reply_due = false;
  reset_core_debug_info(current_core());
  // The next stop query answers X09 because of this and clears it.
  flags.target_killed = true;
  close_all_files();
  return logged_reply("");
}

std::string detach_packet(ConnectionFlags& flags, std::string_view payload) {
  debug_log("Detach(" + std::string(payload) + ")");
  write_message(MessageLevel::command, "Detach");
  session_api().execute_command("nobr");
  close_all_files();
  resume_target();
  CoreDebugInfo& record = current_core_debug_info();
  record.running = true;
  // A stop after the detach must not be reported as the client's interrupt.
  record.interrupted = false;
  flags.reply_due = true;
  return logged_reply("OK");
}

}  // namespace kv::gdbserver
