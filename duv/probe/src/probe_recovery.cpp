// HS_GOOD: the point where a failed exchange is noticed and the connection
// repaired, or the current command ended.
#include <string>

#include "kv/command_exception.h"
#include "kv/gui_decl.h"
#include "kv/probe/connection_assistant.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"

using kv::transport::connection_settings;
using kv::transport::LOAD_PORT_DRIVER;
using kv::transport::TransportKind;
using kv::transport::usb_probe_last_error;

namespace kv::probe {
namespace {

constexpr int kRecoveryTraceDepth = 5;

bool exchanges_worked() {
  if (probe_transport_kind() == TransportKind::usb_probe)
    return usb_probe_last_error() == 0 && hs_error_good();
  if (probe_transport_kind() == TransportKind::programmer) return hs_error_good();
  return false;
}

[[noreturn]] void end_command() {
  set_terminate_flag(true);
  debug_log(std::string(hs_error_text().view()) + "Raising Exception");
  debug_log_leave();
  throw CommandException("Raising Exception");
}

}  // namespace

bool HS_GOOD() {
  if (!probe_recovery_enabled()) return true;
  if (exchanges_worked()) return true;
  debug_log(std::string(hs_error_text().view()) + "HS_GOOD: An ERROR has occured. Will Attempt to recover.");
  for (int i = 0; i < kRecoveryTraceDepth; ++i) debug_log_leave();
  // The assistant resets the cable itself; whether the user went on or gave
  // up, the failed command cannot continue. Only an update in progress, which
  // repeats its own steps, gets the port back without an exception.
  const std::int32_t answer = connect_with_dialog(true);
  if (answer == kAssistantGoOn || !probe_update_in_progress()) end_command();
  // The re-contact's own checks must not recurse into recovery.
  set_probe_recovery_enabled(false);
  try {
    LOAD_PORT_DRIVER(connection_settings().port_number);
    RESET_CABLE();
  } catch (...) {
    set_probe_recovery_enabled(true);
    throw;
  }
  set_probe_recovery_enabled(true);
  return false;
}

}  // namespace kv::probe
