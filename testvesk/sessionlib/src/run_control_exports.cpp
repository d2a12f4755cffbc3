// Run control, cycles, cache and target state.
#include <atomic>
#include <cstdint>
#include <string>

#include "export_frame.h"
#include "export_log.h"
#include "host_events.h"
#include "kv/kstring.h"
#include "kv/session/forwarding.h"
#include "kv/sessionlib_api.h"

using namespace kv::sessionlib;
namespace fw = kv::session;

namespace {

// The answer a refused target_running repeats.
std::atomic<std::uint8_t> last_running_answer{kFalse};

// Shared body of the exports that take no arguments and only report an answer. The name is used
// twice, for the frame and for the result line, so both agree. The reentry mode is a parameter
// because the callers differ in it: target_reset passes Reentry::set, the others Reentry::check.
template <typename Forward>
std::uint8_t run_control(std::uint32_t kv_number, Reentry reentry, const char* name, Forward forward) {
  return framed<std::uint8_t>({kv_number, reentry, name}, kFalse, kFalse, [&] {
    const std::uint8_t answer = forward();
    log_result(name, answer);
    return answer;
  });
}

}  // namespace

KV_EXPORT std::uint8_t target_step() {
  return run_control(15, Reentry::check, "TARGET_STEP", fw::forward_target_step);
}
KV_EXPORT std::uint8_t target_reset() {
  return run_control(16, Reentry::set, "TARGET_RESET", fw::forward_target_reset);
}
KV_EXPORT std::uint8_t target_halt() {
  return run_control(17, Reentry::check, "TARGET_HALT", fw::forward_target_halt);
}
KV_EXPORT std::uint8_t target_resume() {
  return run_control(19, Reentry::check, "TARGET_RESUME", fw::forward_target_resume);
}

// Uses run_framed with callables instead of framed with fixed values, because the answer to a
// refused call has to be read at the moment of refusal. If the last completed call answered kTrue,
// a refused one answers kTrue as well; before the first completed call it is kFalse.
KV_EXPORT std::uint8_t target_running() {
  return run_framed(
      {18, Reentry::check, "TARGET_RUNNING"},
      [] {
        const std::uint8_t answer = fw::forward_target_running();
        // Stored on every completed call. The variable is atomic, so a refused call can read it
        // while another thread is writing here.
        last_running_answer = answer;
        log_result("TARGET_RUNNING", answer);
        return answer;
      },
      [] { return last_running_answer.load(); }, [] { return kFalse; });
}

// Framed without a name and with Reentry::none, unlike the run control calls above, and with 0 as
// the substitute answer.
KV_EXPORT std::uint32_t get_cycles() {
  return framed<std::uint32_t>({20, Reentry::none}, 0, 0, [] {
    const std::uint32_t cycles = fw::forward_get_cycles();
    export_log("GET_CYCLES: result = " + kv::hex_text(cycles, 8));
    return cycles;
  });
}

KV_EXPORT std::uint32_t get_target_state() {
  // This frame also receives drain_host_events. Its substitute answers are "no change" and not a
  // state, so a host that polls does not take a call that was not carried out for a change of the
  // target.
  return framed<std::uint32_t>({21, Reentry::check, "GET_TARGET_STATE", {}, &drain_host_events},
                               kTargetStateNoChange, kTargetStateNoChange, [] {
                                 const std::uint32_t state = fw::forward_get_target_state();
                                 export_log("GET_TARGET_STATE: result = " + std::to_string(state));
                                 return state;
                               });
}

KV_EXPORT std::uint8_t control_cache(std::uint32_t address, std::uint32_t size) {
  return framed<std::uint8_t>({27, Reentry::check, "CONTROL_CACHE"}, kFalse, kFalse, [&] {
    // Logged ahead of the call, with the address in hexadecimal and the size in decimal.
    export_log("CONTROL_CACHE: address = " + kv::hex_text(address, 8) + " size = " + std::to_string(size));
    const std::uint8_t answer = fw::forward_control_cache(address, size);
    log_result("CONTROL_CACHE", answer);
    return answer;
  });
}

KV_EXPORT std::uint8_t get_state_string(char* buffer, std::uint32_t size) {
  return framed<std::uint8_t>({30, Reentry::none}, kFalse, kFalse, [&] {
    // This runs before the forwarded call, so the log shows what the host had in the buffer and
    // not the state text. The size goes along to bound the read.
    export_log("GET_STATE_STRING: msg = " + bounded_text(buffer, size) +
               " max_msg = " + std::to_string(size));
    const std::uint8_t answer = fw::forward_get_state_string(buffer, size);
    log_result("GET_STATE_STRING", answer);
    return answer;
  });
}
