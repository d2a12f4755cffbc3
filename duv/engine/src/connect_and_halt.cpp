// Entering debug mode, and the check that the core can still be reached.
#include "connection_state.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/engine/connection_services.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_connection.h"
#include "kv/host_services.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/trace_log.h"

using kv::arm::arm_is_target_frozen;
using kv::arm::current_core_runtime;
using kv::arm::force_background_mode;
using kv::arm::NotConnected;
using kv::arm::Running;
using kv::probe::hs_error_good;
using kv::probe::RESET_CABLE;

namespace kv::engine {
namespace {

using connection_detail::connection_state;

constexpr std::uint16_t kBackgroundModeFailedMessage = 60;
constexpr std::uint32_t kRetryPauseMs = 500;
constexpr std::uint32_t kSettleMs = 10;

bool core_not_connected() { return current_core_runtime().processor_state == NotConnected; }
bool core_running() { return current_core_runtime().processor_state == Running; }

}  // namespace

// arm_is_target_frozen() is called for its effect on processor_state, not for its result: a core
// marked NotConnected gets one new probe before the connection counts as lost.
bool check_communication(bool report) {
  if (core_not_connected()) arm_is_target_frozen();
  if (!core_not_connected()) return true;
  if (report) write_status_line(kCommunicationError);
  return false;
}

bool target_answers() {
  if (core_not_connected() || !hs_error_good()) return false;
  // A running core is not probed here; its state and hs_error_good() alone decide.
  if (!core_running()) arm_is_target_frozen();
  return !core_not_connected() && hs_error_good();
}

void connect_and_halt() {
  DebugLogScope scope("connect_and_halt");
  set_run_in_progress(false);
  set_interpreter_messages_enabled(true);
  // The cable is reset only on the first connect, on a probe port, and when hs_error_good() is
  // already false. The end of this function clears first_connect, so later calls skip it.
  if (connection_state().first_connect && connection_detail::selected_port_is_probe() && !hs_error_good())
    RESET_CABLE();
  const bool ok = force_background_mode();
  if (!ok) {
    show_interpreter_message(kBackgroundModeFailedMessage);
    delay_ms(kRetryPauseMs);
  }
  delay_ms(kSettleMs);
  // After a successful halt the core is checked without a status line; after a failed one the halt
  // is tried again, 510 ms (500 + 10) after the first attempt. Failure on either path leads to
  // recover_communication(), and the steps below run whatever its outcome.
  if (ok ? !check_communication(false) : !force_background_mode()) recover_communication();
  connection_services().refresh_after_stop();
  connection_services().allow_hardware_breakpoints();
  connection_state().first_connect = false;
}

}  // namespace kv::engine
