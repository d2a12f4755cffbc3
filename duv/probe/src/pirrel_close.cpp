// The debug library's close of the probe-firmware library's device: the
// probe is told to close its session first, while the link still works.
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/paradrv.h"
#include "pirrel_state.h"

namespace kv::probe {
namespace {

constexpr std::uint8_t kCloseSessionCommand = 51;

void send_closing_command() {
  if (probe_detail::pirrel_state().last_error_status == pirrel_error_ok && transport::port_is_open() &&
      hs_error_good()) {
    send_probe_byte(kProbeEscapeControl);
    send_last_probe_byte_short(kCloseSessionCommand);
  }
}

}  // namespace

void pirrel_close_device() { probe_detail::close_pirrel_device_steps(&send_closing_command); }

}  // namespace kv::probe
