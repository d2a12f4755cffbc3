// Getting the core back after the connection was lost: ask, reconnect, repeat.
#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/command_exception.h"
#include "kv/engine/connection_services.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_connection.h"
#include "kv/gui_decl.h"
#include "kv/javalink.h"
#include "kv/kvdialogs.h"
#include "kv/probe/connection_assistant.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"

using kv::arm::EInstructionTimeout;
using kv::arm::force_background_mode;
using kv::hostlink::javalink_active;
using kv::hostlink::KVMessageDlg;
using kv::hostlink::mbNo;
using kv::hostlink::mbYes;
using kv::hostlink::mrYes;
using kv::hostlink::mtConfirmation;
using kv::probe::connect_with_dialog;
using kv::probe::connection_assistant_enabled;
using kv::probe::kAssistantGoOn;
using kv::probe::probe_recovery_enabled;
using kv::probe::RESET_CABLE;
using kv::probe::set_probe_recovery_enabled;
using kv::transport::connection_settings;
using kv::transport::LOAD_PORT_DRIVER;

namespace kv::engine {
namespace {

constexpr const char* kResetScriptQuestion =
    "Reset scriptfile may have caused loss of communications. Disable/Abort reset scriptfile?";

// The recovery loop asks the user itself: a failing exchange inside an
// attempt must not open the assistant again and end the attempt by force.
class ProbeRecoveryPause {
 public:
  ProbeRecoveryPause() : previous_(probe_recovery_enabled()) { set_probe_recovery_enabled(false); }
  ~ProbeRecoveryPause() { set_probe_recovery_enabled(previous_); }
  ProbeRecoveryPause(const ProbeRecoveryPause&) = delete;
  ProbeRecoveryPause& operator=(const ProbeRecoveryPause&) = delete;

 private:
  bool previous_;
};

void ask_about_reset_script() {
  ConnectionServices& services = connection_services();
  if (!services.reset_scripts_running()) return;
  if (KVMessageDlg(true, kResetScriptQuestion, mtConfirmation, {mbYes, mbNo}, 0) != mrYes) return;
  services.disable_main_reset_script();
  services.abort_macro_files();
}

[[noreturn]] void give_up() {
  debug_log("recover_communication: connection given up");
  set_connection_aborted(true);
  terminate_program();
}

// A new port driver and probe reset; TRUE when the core is in debug mode again.
bool reconnect() {
  ProbeRecoveryPause pause;
  try {
    LOAD_PORT_DRIVER(connection_settings().port_number);
    RESET_CABLE();
    return force_background_mode() && check_communication(false);
  } catch (const CommandException& e) {
    debug_log(std::string("recover_communication: attempt failed: ") + e.what());
  } catch (const EInstructionTimeout& e) {
    debug_log(std::string("recover_communication: attempt failed: ") + e.what());
  }
  return false;
}

// Nobody answers the assistant while it is off or the host has no Java link.
bool user_can_be_asked() { return connection_assistant_enabled() && javalink_active(); }

}  // namespace

void recover_communication() {
  DebugLogScope scope("recover_communication");
  ask_about_reset_script();
  std::uint32_t unattended_attempts = 0;
  const Timeout unattended_limit(kUnattendedRecoveryMicroseconds);
  for (;;) {
    const bool asked = user_can_be_asked();
    if (connect_with_dialog(true) != kAssistantGoOn) give_up();
    if (!asked && (++unattended_attempts > kUnattendedRecoveryAttempts || unattended_limit.expired()))
      give_up();
    if (reconnect()) return;
  }
}

}  // namespace kv::engine
