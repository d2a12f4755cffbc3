// The exports that start and close the session's interface.
#include <cstdint>
#include <string>

#include "export_frame.h"
#include "export_log.h"
#include "interface_lifecycle.h"
#include "kv/sessionlib_api.h"
#include "session_record.h"
#include "session_settings.h"

using namespace kv::sessionlib;

// Sets the number that Init_Interface later uses for the log file's name and the log tag, so the
// host has to call it first for those to match its session.
KV_EXPORT void init_session_number(std::uint32_t session) {
  kv::ApiLockSection lock;
  try {
    set_session_number(session);
    export_log("SESSION : init_session_number(" + std::to_string(session) + ")");
  } catch (...) {
    report_caught_exception(24);
  }
  // Reached after a caught exception too, so the in-routine flag is cleared on both paths.
  set_in_routine(false);
}

namespace {

// Hands its answer back unchanged, so the normal path and the third handler of init_interface can
// log and return in one expression.
std::uint8_t log_start(std::uint8_t answer, std::uint32_t mode) {
  export_log(std::string(answer ? "Init_Interface Successful" : "Init_Interface FAILED!!!") +
             " tgt_coremode = " + std::to_string(mode));
  return answer;
}

}  // namespace

KV_EXPORT std::uint8_t init_interface(callback_struct_type* callbacks, std::uint32_t mode) {
  return run_framed(
      {1, Reentry::set},
      [&] {
        const bool started = Init_Interface(callbacks, mode);
        // Clears up whatever a failed start had already set up. The close sequence's own answer is
        // dropped, and the host still gets false.
        if (!started) INTERNAL_DPR_CLOSE_INTERFACE();
        return log_start(byte_of(started), mode);
      },
      [] { return kFalse; }, [&] { return log_start(kFalse, mode); });
}

// An exception here leaves the in-routine flag set until the next
// init_interface or init_session_number.
KV_EXPORT std::uint8_t close_interface() {
  kv::ApiLockSection lock;
  try {
    set_in_routine(true);
    const std::uint8_t answer = byte_of(INTERNAL_DPR_CLOSE_INTERFACE());
    set_in_routine(false);
    log_result("CLOSE_INTERFACE", answer);
    return answer;
  } catch (...) {
    report_caught_exception(2);
    return kFalse;
  }
}

KV_EXPORT void enable_test_interface(std::uint32_t code) {
  // Read when Init_Interface takes over the host's record, so a call after that has no effect
  // until the next start. A code that does not match clears the flag.
  session_record().test_interface = code == session_settings().test_interface_access_code;
}
