/*
 * Finds out when a running target has stopped and tells GDB. After a batch, or after an interrupt
 * has halted the target, the check waits for the state to settle, lets semihosting serve its own
 * halts, and sends a stop reply for the rest. The core's debug record ties the steps together:
 * running says a stop is still owed, and interrupted chooses the signal.
 */
#include "kv/gdbserver/stop_detection.h"

#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/gdb_tcp_server.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_packet.h"
#include "kv/gdbserver/rsp_threads.h"
#include "kv/gdbserver/semihosting.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/watch_stop.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace kv::gdbserver {
namespace {

constexpr u32 kTargetNotConnected = 10;
constexpr u32 kDebugInterfaceNotDetected = 11;

bool target_lost(u32 state) { return state == kTargetNotConnected || state == kDebugInterfaceNotDetected; }
// A lost target counts as settled, since waiting longer would only use up the time limit.
bool settled(u32 state) { return state == kTargetStateNoChange || target_lost(state); }

}  // namespace

std::atomic<bool>& session_ended() {
  static std::atomic<bool> ended = false;
  return ended;
}

bool wait_until_target_settled() {
  debug_log("check_status_until_tgt_unchanged()");
  const std::int64_t limit = std::chrono::microseconds(kSettleLimit).count();
  for (Timeout t(limit);; sleep_microseconds(std::chrono::microseconds(kSettlePoll).count())) {
    // The state is read before the timeout is tested, so even an expired limit gets one reading.
    if (settled(session_api().get_target_state())) return true;
    if (t.expired()) break;
  }
  write_message(MessageLevel::error, "Target state did not settle; checking again after the next packet.");
  return false;
}

std::string stop_signal() {
  CoreDebugInfo& record = current_core_debug_info();
  // Signal 2 is an interrupt and 5 a trap. The value is kept, so a later stop query can repeat it
  // after the interrupt mark is gone.
  record.last_signal = record.interrupted ? 2 : 5;
  record.interrupted = false;
  return byte_to_hex(record.last_signal);
}

// Call this once for each stop: it uses up the interrupt mark and clears the core's watchpoint
// trap flag, so a second call could give another answer.
std::string stop_reply() { return "T" + stop_signal() + watch_stop_field() + thread_stop_field(); }

void send_packet_to_gdb(const ConnectionFlags& flags, std::string data) {
  // The leading "+" acknowledges the client's packet and is left out in no-ack mode.
  GdbPacket packet{flags.no_ack_mode ? "" : "+", std::move(data)};
  packet.checksum = compute_checksum(packet.data);
  const std::string text = frame_reply(packet);
  write_message(MessageLevel::packet_trace, "<-" + text);
  send_to_gdb(text);
}

void check_running_target_stopped(const ConnectionFlags& flags) {
  debug_log("DoCheckOnWhetherRunningTargetHasStopped()");
  // Tested before the running flag, so a lost connection is noticed even while the target is
  // halted.
  if (target_lost(session_api().get_target_state())) session_ended() = true;
  CoreDebugInfo& record = current_core_debug_info();
  if (!record.running) return;
  // The record stays running, so the next check tries again.
  if (!wait_until_target_settled()) return;
  if (session_api().target_running() != 0) return;
  // A console write handed to GDB: its F reply comes before any stop reply.
  if (record.semihost_halt != SemihostingHalt::not_waiting) return;
  // False means the halt was a semihosting call that needs no report now, so the target still
  // counts as running.
  if (record.semihosting_enabled && !process_semihosting_operation(flags)) return;
  // Cleared before the reply goes out, so one stop is reported once.
  record.running = false;
  send_packet_to_gdb(flags, stop_reply());
}

void handle_interrupt(const ConnectionFlags& flags) {
  CoreDebugInfo& record = current_core_debug_info();
  // Set before the check below, so the stop is reported as signal 2 instead of 5.
  record.interrupted = true;
  if (!record.running) {
    write_message(MessageLevel::debug,
                  "Interrupt command received. Not Halting since device already halted.");
    return;
  }
  write_message(MessageLevel::plain, "Interrupt command received. Halting execution.");
  session_api().target_halt();
  check_running_target_stopped(flags);
}

}  // namespace kv::gdbserver
