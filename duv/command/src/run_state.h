// The state the run commands and the host's run control share: the
// stopped-on-breakpoint flag of each core, and what a command that stopped
// waiting left in the target for process_stop to take out.
#pragma once

#include <cstdint>
#include <optional>

#include "kv/command/breakpoints.h"

namespace kv::command {

// The step off a breakpoint before a host resume landed on another one, so the
// core was not resumed.
bool stopped_on_breakpoint();
void set_stopped_on_breakpoint(bool stopped);

void set_last_step_completed(bool completed);

// A breakpoint instruction or comparator a command placed outside the tables.
struct PlacedStop {
  std::uint32_t address = 0;
  std::optional<SavedCode> saved_code;  // empty: comparator 1
};

// What a command left in the target when it stopped waiting for a run.
struct LeftInTarget {
  std::optional<std::uint32_t> temporary_breakpoint;
  bool counters = false;
  std::optional<PlacedStop> placed_stop;
};
LeftInTarget& left_in_target();

}  // namespace kv::command
