#include "kv/unitwin/cable_library.h"

#include "kv/transport/paradrv.h"
#include "kv/transport/transport_hooks.h"
#include "kv/unitwin/cable_link.h"

using kv::transport::init_port_driver;
using kv::transport::install_probe_protocol_hooks;
using kv::transport::ProbeProtocolHooks;

namespace kv::unitwin {
namespace {

// The transports ask whether the handshake is good; this library sends no
// shift speed, so that hook stays empty.
void connect_transports_to_cable_link() {
  ProbeProtocolHooks link;
  link.handshake_good = [] { return HS_ERROR() != 0; };
  install_probe_protocol_hooks(std::move(link));
}

}  // namespace

void assemble_cable_library() {
  init_port_driver();
  connect_transports_to_cable_link();
}

}  // namespace kv::unitwin
