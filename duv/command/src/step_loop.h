// The stepping loop the step commands share: one instruction at a time until
// a goal is reached, the abort key, the run time-out, a failed step or the
// step limit.
#pragma once

#include <cstdint>
#include <limits>

#include "run_support.h"

namespace kv::command {

enum class LoopEnd : std::uint8_t { goal, aborted, timed_out, failed, limit };

inline constexpr std::uint32_t kNoStepLimit = std::numeric_limits<std::uint32_t>::max();

// `after_step` sees each new PC before `reached` is asked.
template <typename Reached, typename AfterStep>
LoopEnd step_until(const RunDeadline& deadline, std::uint32_t limit, Reached&& reached,
                   AfterStep&& after_step) {
  for (std::uint32_t n = 0; n < limit; ++n) {
    if (take_abort_key()) return LoopEnd::aborted;
    if (deadline.expired()) return LoopEnd::timed_out;
    if (!step_and_wait()) return LoopEnd::failed;
    const std::uint32_t pc = read_pc();
    after_step(pc);
    if (reached(pc)) return LoopEnd::goal;
  }
  return LoopEnd::limit;
}

// The abort text or the time-out line for a loop that ended so.
void report_loop_end(LoopEnd end, const RunDeadline& deadline, const char* aborted_text);

}  // namespace kv::command
