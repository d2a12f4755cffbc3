// The target state a polling host sees: the session's own ring first, then
// the debug library, with a 1 ms pause while nothing changes.
#include <cstring>
#include <string>

#include "forward_common.h"
#include "kv/engine/target_state.h"
#include "kv/kstring.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace kv::session {
namespace {

constexpr std::uint32_t kNochange = engine::tgt_Nochange;

// Used where a poll has nothing new to report, so that a host polling in a tight loop does not
// keep the processor busy; no_delay turns the pause off.
void pause_unless_no_delay() {
  if (!session_core().no_delay) sleep_ms(1);
}

bool simulation_mode(current_debug_mode_type mode) {
  return mode == FULLSIM || mode == GENSIM || mode == ICS;
}

}  // namespace

std::uint32_t forward_get_target_state() {
  DebugLogScope scope("Get_Target_State");
  SessionCore& core = session_core();
  // Tested before all else, so a closing session neither takes a state from the ring nor calls the
  // library.
  if (core.closing) {
    debug_log("UNITVESK IS CLOSING");
    return kNochange;
  }
  if (vesk_fatal_error()) {
    pause_unless_no_delay();
    debug_log("VESK_FATAL_ERROR : RESULT = tgt_DebugInterfaceNotDetected");
    return engine::tgt_DebugInterfaceNotDetected;
  }
  const std::uint32_t from_ring = engine::pop_target_state();
  if (from_ring != kNochange) {
    debug_log("Result = MIDLEVEL (" + target_state_display_name(from_ring) + ")");
    // Remembers which source gave this state, so that a following forward_get_state_string takes
    // its text from the same one.
    core.state_text_from_ring = true;
    return from_ring;
  }
  if (!routine_active(core.debug.get_target_state)) {
    pause_unless_no_delay();
    return kNochange;
  }
  const std::uint32_t state = core.debug.get_target_state();
  // The pause needs two polls in a row without a change; the first one returns at once. A running
  // simulation is not slowed down, and the running query is reached only in a simulation mode.
  if (state == kNochange && core.previous_low_level_state == kNochange &&
      !(simulation_mode(core.current_debug_mode) && forward_target_running() != 0)) {
    debug_log("Sleeping for 1ms");
    pause_unless_no_delay();
  }
  core.previous_low_level_state = state;
  debug_log("Result = LOWLEVEL (" + target_state_display_name(state) + ")");
  core.state_text_from_ring = false;
  return state;
}

std::uint8_t forward_get_state_string(char* buffer, std::uint32_t size) {
  DebugLogScope scope("Get_State_String");
  SessionCore& core = session_core();
  if (core.closing) return 0;
  if (!routine_active(core.debug.get_state_string)) {
    log_not_active();
    return 0;
  }
  // No room even for the terminating NUL: nothing is written.
  if (size == 0) return 0;
  std::uint8_t answer = 0;
  if (core.state_text_from_ring) {
    const ShortStr255 text = engine::current_state_text();
    // Keeps one byte for the NUL: with a size of 8, a text of 10 characters is cut to 7. The size
    // of 0 was turned away above, so the subtraction cannot wrap.
    const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.c_str(), length);
    buffer[length] = '\0';
    // An empty text leaves an empty string in the buffer and answers 0.
    answer = length > 0 ? 1 : 0;
  } else {
    answer = core.debug.get_state_string(buffer, size);
  }
  debug_log(std::string("Result = ") + true_false(answer != 0) + " (" + buffer + ")");
  return answer;
}

}  // namespace kv::session
