// The hooks of later units, and the probe layer's start at library load.
#include "kv/probe/probe_hooks.h"

#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/transport_hooks.h"
#include "kv/unit_state.h"

namespace kv {
namespace {
ProbeLayerHooks& hooks() {
  static UnitState<ProbeLayerHooks> h;
  return *h;
}
}  // namespace

void install_probe_layer_hooks(ProbeLayerHooks h) { hooks() = std::move(h); }
const ProbeLayerHooks& probe_layer_hooks() { return hooks(); }

void init_probe_layer() {
  reset_probe_protocol();
  ProbeProtocolHooks transport;
  transport.handshake_good = [] { return hs_error_good(); };
  transport.send_shift_speed = [](std::uint16_t code) {
    set_tethra_hw_shift_speed(static_cast<std::uint8_t>(code));
  };
  install_probe_protocol_hooks(std::move(transport));
}

}  // namespace kv
