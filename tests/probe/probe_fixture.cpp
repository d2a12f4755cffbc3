/*
 * Builds and takes down the bench that the probe tests share. The constructor creates the shared
 * probe registry before it starts the library, and the destructor closes the port and the USB
 * library before the registry goes. Opening a probe plugs the emulated device, rebuilds the port
 * list and loads port 21, in that order. The request count noted at that point lets a test read
 * just what was sent afterwards.
 */
#include "probe_fixture.h"

#include "kv/assembly/debug_library.h"
#include "kv/host_settings.h"
#include "kv/probe/probe_contact.h"
#include "kv/sap/sapinterface.h"
#include "kv/shared_probe_registry.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/usb/wdusb_decl.h"
#include "kvemu/probe/usb_probe.h"

namespace probetest {

bool logged(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

ProbeTest::ProbeTest() {
  kv::registry::init_shared_probe_registry();
  start_library();
}

void ProbeTest::start_library() {
  sandbox.host.install();
  EXPECT_TRUE(kv::set_support_folder_override(support.path()));
  kv::sap::set_discovery_address("127.0.0.1");
  kv::ethernet::set_configured_device_port(9);
  kv::assembly::assemble_debug_library();
}

void ProbeTest::restart_library() {
  // The port and the USB library are closed while the device is still plugged; only then is the
  // state reset.
  kv::transport::close_port_driver();
  kv::usb::close_usb_library();
  standin.registry().unplug_all();
  sandbox.restart();
  start_library();
}

ProbeTest::~ProbeTest() {
  kv::transport::close_port_driver();
  kv::usb::close_usb_library();
  kv::registry::finalize_shared_probe_registry();
}

void ProbeTest::open_probe(kvemu::ProbeModelConfig config, std::string identification) {
  probe = std::make_shared<kvemu::ProbeModel>(std::move(config));
  plug_probe_again(std::move(identification));
}

void ProbeTest::plug_probe_again(std::string identification) {
  device = kvemu::make_usb_probe(probe, std::move(identification));
  standin.registry().plug(1, device);
  kv::transport::invalidate_port_list();
  kv::transport::refresh_port_list();
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
  seen_before = device->requests().size();
}

std::vector<Bytes> ProbeTest::new_requests() const {
  const auto& all = device->requests();
  // The mark is limited to the list's size, so a list that became shorter gives an empty result
  // and not an iterator past its end.
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_before, all.size())), all.end()};
}

}  // namespace probetest
