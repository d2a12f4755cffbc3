// Asking the user for a connection, then contacting the probe again.
#include "kv/probe/connection_assistant.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"

namespace kv::probe {

std::int32_t connect_with_dialog(bool reset_probe) {
  if (connection_assistant_enabled()) {
    show_connection_assistant(1);
    std::int32_t answer = read_connection_assistant_reply();
    while (answer == kAssistantRefresh) {
      refresh_ports();
      show_connection_assistant(1);
      answer = read_connection_assistant_reply();
    }
    if (answer != kAssistantGoOn) return kAssistantGiveUp;
  }
  // The reset's own checks must not recurse into recovery.
  struct RecoveryPause {
    RecoveryPause() { set_probe_recovery_enabled(false); }
    ~RecoveryPause() { set_probe_recovery_enabled(true); }
  } pause;
  if (reset_probe) RESET_CABLE();
  return kAssistantGoOn;
}

}  // namespace kv::probe
