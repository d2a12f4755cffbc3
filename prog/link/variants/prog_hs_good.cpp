// The programming library's handshake test: a lost handshake ends the
// programming step with code 45; nothing is retried.
#include "kv/probe/probe_protocol.h"
#include "kv/prog/command_halt.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"

namespace kv::probe {
namespace {

constexpr std::int32_t kHandshakeLostCode = 45;

bool exchanges_worked() {
  if (probe_transport_kind() == transport::TransportKind::usb_probe)
    return transport::usb_probe_last_error() == 0 && hs_error_good();
  if (probe_transport_kind() == transport::TransportKind::programmer) return hs_error_good();
  return false;
}

}  // namespace

bool HS_GOOD() {
  // While the connection assistant probes the link it reads the handshake itself.
  if (!probe_recovery_enabled()) return true;
  if (!exchanges_worked()) prog::internal_prog_halt(kHandshakeLostCode);
  return true;
}

}  // namespace kv::probe
