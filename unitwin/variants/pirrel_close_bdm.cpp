// The background-debug build of the probe-firmware library's device close:
// the closing command (7, 51) goes through this library's own link, while
// that link still works.
#include "kv/probe/pirrel_binding.h"
#include "kv/transport/paradrv.h"
#include "kv/unitwin/cable_link.h"
#include "pirrel_state.h"

namespace kv::probe {
namespace {

constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kCloseSessionCommand = 51;

void send_closing_command() {
  if (probe_detail::pirrel_state().last_error_status != pirrel_error_ok || !transport::port_is_open() ||
      unitwin::HS_ERROR() == 0)
    return;
  unitwin::send_probe_byte(kEscape);
  unitwin::send_last_probe_byte_short(kCloseSessionCommand);
}

}  // namespace

void pirrel_close_device() { probe_detail::close_pirrel_device_steps(&send_closing_command); }

}  // namespace kv::probe
