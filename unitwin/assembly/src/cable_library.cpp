#include "kv/unitwin/cable_library.h"

#include <string_view>

#include "kv/probe/firmware_update.h"
#include "kv/probe/firmware_writers.h"
#include "kv/probe/object_file_loader.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_hooks.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/transport_hooks.h"
#include "kv/unitwin/cable_link.h"

using kv::transport::init_port_driver;
using kv::transport::install_probe_protocol_hooks;
using kv::transport::ProbeProtocolHooks;

namespace kv::unitwin {
namespace {

// The transports ask whether the handshake is good; this library sends no
// shift speed, so that hook stays empty. The USB probe layer lists the
// probe-firmware library's devices.
void connect_transports_to_cable_link() {
  ProbeProtocolHooks link;
  link.handshake_good = [] { return HS_ERROR() != 0; };
  install_probe_protocol_hooks(std::move(link));
  transport::set_probe_firmware_devices(&probe::pirrel_probe_firmware_devices());
}

// The first contact hands the probe's images to the probe layer's update
// check, which writes a newer image with the probe layer's writers.
void connect_contact_to_firmware_update() {
  probe::ProbeLayerHooks hooks;
  hooks.check_firmware_update = [](std::string_view version_text) {
    probe::firmware_update_check(version_text);
    return probe::probe_update_performed() || probe::firmware_update_given_up();
  };
  probe::install_probe_layer_hooks(std::move(hooks));
  probe::set_firmware_writers(&probe::probe_firmware_writers());
  probe::set_object_file_loader(&probe::srecord_text_loader());
}

}  // namespace

void assemble_cable_library() {
  init_port_driver();
  connect_transports_to_cable_link();
  connect_contact_to_firmware_update();
}

}  // namespace kv::unitwin
