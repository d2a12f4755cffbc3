// What the server keeps per core about the target's last stop.
#pragma once

#include <cstdint>

namespace kv::gdbserver {

// Where a semihosting console write handed to GDB stands.
enum class SemihostingHalt : std::uint8_t {
  not_waiting = 0,               // no File-I/O request outstanding
  halted_and_waiting_to_resume,  // GDB's F reply resumes the target
  interrupted_by_signal,         // as above, but an interrupt came first: the reply does not resume
};

struct CoreDebugInfo {
  bool skip_resume = false;      // the next c resumes nothing
  bool running = false;          // resumed, and its stop not yet reported
  bool interrupted = false;      // the next stop reports SIGINT instead of SIGTRAP
  std::uint8_t last_signal = 5;  // SIGTRAP: a halted core as the client first finds it
  SemihostingHalt semihost_halt = SemihostingHalt::not_waiting;
  bool semihosting_enabled = false;
  bool console_via_gdb = false;
  bool console_via_telnet = false;
  std::uint32_t semihost_write_length = 0;  // of the write handed to GDB, for its F reply
};

// The records are indexed by the core number as the settings hold it, 0..14
// (as current_core() passes it on); any other number uses record 1.
inline constexpr std::int32_t kCoreDebugRecords = 15;

CoreDebugInfo& core_debug_info(std::int32_t core);
// The record of the core the packets now address.
CoreDebugInfo& current_core_debug_info();
// Clears the record of a core 0..14; other numbers are ignored.
void reset_core_debug_info(std::int32_t core);
void reset_all_core_debug_info();

}  // namespace kv::gdbserver
