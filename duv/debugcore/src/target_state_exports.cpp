// get_target_state and get_state_string: the next event of the target-state
// ring, with a poll of the current core that touches the probe at most every
// 100 ms while the core is not running.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "export_table.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/command/run_commands.h"
#include "kv/current_core.h"
#include "kv/engine/host_interface.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_state.h"
#include "kv/gui_decl.h"
#include "kv/probe/probe_protocol.h"
#include "kv/time_base.h"
#include "kv/unit_state.h"

namespace {

using kv::debugcore::byte_of;
using kv::debugcore::kFalse;
using kv::engine::target_state_type;

constexpr std::int64_t kPollIntervalMicroseconds = 100000;
constexpr std::string_view kAbortingText = "KVDEBUG module Aborting.";

// Slots 1 to kMaxCores belong to the cores, and slot 0 takes a core number out of range. Each
// stamp starts at zero.
struct PollState {
  std::array<std::int64_t, kv::arm::kMaxCores + 1> last_poll{};
};

// Returns a reference into static state, so poll_core stamps the slot through it. The core number
// is read on each call, so switching cores also switches to that core's own interval.
std::int64_t& last_poll_of_current_core() {
  static kv::UnitState<PollState> s;
  const std::uint32_t core = kv::arm_current_core();
  return s->last_poll[core <= kv::arm::kMaxCores ? core : 0];
}

// HS_ERROR reads inverted here: zero means that the link has failed.
bool link_failed() { return kv::probe::HS_ERROR() == 0; }

// Events still queued are dropped, since they describe a target that can no longer be reached.
// Recording this state as the last significant one makes a later Halted or Running differ from it,
// so next_target_state queues that state again once the link works.
target_state_type report_link_failed() {
  kv::engine::set_exception_flag();
  kv::engine::clear_state_ring();
  kv::engine::set_last_significant_state(kv::engine::tgt_DebugInterfaceNotDetected);
  return kv::engine::tgt_DebugInterfaceNotDetected;
}

target_state_type state_of(kv::arm::processor_state state) {
  switch (state) {
    case kv::arm::NotConnected:
      return kv::engine::tgt_NotConnected;
    case kv::arm::Halted:
      return kv::engine::tgt_Halted;
    case kv::arm::Running:
      return kv::engine::tgt_Running;
    case kv::arm::Wait:
      return kv::engine::tgt_LowPower1;
    case kv::arm::Stop:
      return kv::engine::tgt_LowPower2;
    case kv::arm::VLPR:
      return kv::engine::tgt_LowPower3;
    case kv::arm::VLPW:
      return kv::engine::tgt_LowPower4;
    case kv::arm::VLPS:
      return kv::engine::tgt_LowPower5;
    case kv::arm::VLLSx_Exit:
      return kv::engine::tgt_LowPower6;
  }
  // Reached for a value that matches no enumerator, which then counts as not connected.
  return kv::engine::tgt_NotConnected;
}

// Without a session the probe is closed, and what it would answer means nothing.
target_state_type poll_core() {
  if (!kv::engine::session_open()) return kv::engine::tgt_NotConnected;
  const kv::arm::processor_state state = kv::arm::current_core_runtime().processor_state;
  std::int64_t& last_poll = last_poll_of_current_core();
  const std::int64_t now = kv::get_time_microseconds();
  // A Running core is queried on each call, so that a stop shows at once. For other states the
  // limit is inclusive: with last_poll at 5000000, a call at 5100000 gives tgt_Nochange and one at
  // 5100001 polls.
  if (state != kv::arm::Running && now - last_poll <= kPollIntervalMicroseconds)
    return kv::engine::tgt_Nochange;
  last_poll = now;
  if (!kv::arm::arm_is_target_frozen()) {
    kv::engine::set_run_in_progress(true);
    // The state is read again here because the copy above was taken before the core was queried.
    return state_of(kv::arm::current_core_runtime().processor_state);
  }
  // The flag is cleared only after process_stop returns, so one stop is processed once and later
  // polls of the halted core just report tgt_Halted.
  if (kv::get_core_pending_flag() != 0) {
    kv::command::process_stop();
    kv::set_core_pending_flag(kv::arm_current_core(), 0);
  }
  return kv::engine::tgt_Halted;
}

std::uint32_t next_target_state() {
  if (link_failed()) return report_link_failed();
  const target_state_type state = poll_core();
  // This state bypasses the ring and empties it, so no event from the lost connection is delivered
  // later.
  if (state == kv::engine::tgt_NotConnected) {
    if (link_failed()) return report_link_failed();
    kv::engine::clear_state_ring();
    kv::engine::set_last_significant_state(kv::engine::tgt_NotConnected);
    return kv::engine::tgt_NotConnected;
  }
  // Only a change is queued. The pop below runs even for tgt_Nochange, so events queued earlier
  // drain one per call between polls.
  if (state != kv::engine::tgt_Nochange && state != kv::engine::last_significant_state())
    kv::engine::push_target_state(state, kv::engine::target_state_text(state));
  const target_state_type result = kv::engine::pop_target_state();
  // The poll itself can bring the link down; the popped event is then given up in favour of the
  // failure.
  if (link_failed()) return report_link_failed();
  return result;
}

// At most size - 1 characters and a NUL; FALSE when nothing was copied.
bool copy_state_text(std::string_view text, char* buffer, std::uint32_t size) {
  // The zero test also keeps size - 1 below from wrapping to a huge length.
  if (buffer == nullptr || size == 0) return false;
  // With size 8, kAbortingText is cut to its first 7 characters, "KVDEBUG", and the NUL takes the
  // last byte.
  const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length != 0;
}

}  // namespace

KV_EXPORT std::uint32_t get_target_state() {
  return kv::engine::guarded("get_target_state", std::uint32_t{kv::engine::tgt_NotConnected},
                             next_target_state);
}

// Makes no poll and pops no event itself. A text too long for the buffer is cut and still counts
// as copied.
KV_EXPORT std::uint8_t get_state_string(char* buffer, std::uint32_t size) {
  return kv::engine::guarded(
      "get_state_string", kFalse,
      [&] { return byte_of(copy_state_text(kv::engine::current_state_text().view(), buffer, size)); },
      [&] { copy_state_text(kAbortingText, buffer, size); });
}
