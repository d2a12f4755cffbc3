// What the server keeps per core about the target's last stop.
#pragma once

#include <cstdint>

namespace kv::gdbserver {

struct CoreDebugInfo {
  bool skip_resume = false;      // the next c resumes nothing
  bool running = false;          // resumed, and its stop not yet reported
  bool interrupted = false;      // the next stop reports SIGINT instead of SIGTRAP
  std::uint8_t last_signal = 5;  // SIGTRAP: a halted core as the client first finds it
};

// Of `core`, counted from 1 (the current core's record for a number out of range).
CoreDebugInfo& core_debug_info(std::int32_t core);
void reset_core_debug_info(std::int32_t core);

}  // namespace kv::gdbserver
