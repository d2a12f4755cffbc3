#include "transport_fixture.h"

#include "kv/ethernet/ethernet.h"
#include "kv/host_settings.h"
#include "kv/sap/sapinterface.h"
#include "kv/shared_probe_registry.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/usb/wdusb_decl.h"

namespace kvtest {

// Nothing listens on the discard port: discovery finds no programmer.
constexpr std::uint16_t kSilentPort = 9;

bool logged(const std::vector<std::string>& lines, const std::string& text) {
  // The length test comes first: for a line shorter than the text the subtraction would wrap round
  // and compare would throw.
  for (const std::string& line : lines)
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
      return true;
  return false;
}

TransportTest::TransportTest() {
  kv::registry::init_shared_probe_registry();
  sandbox.host.install();
  EXPECT_TRUE(kv::set_support_folder_override(support.path()));
  kv::sap::set_discovery_address("127.0.0.1");
  kv::ethernet::set_configured_device_port(kSilentPort);
}

TransportTest::~TransportTest() {
  kv::transport::close_port_driver();
  kv::usb::close_usb_library();
  kv::registry::finalize_shared_probe_registry();
}

// The registry and the caller share the device, so a test can still attach a handler or make it
// ignore requests after plugging it.
std::shared_ptr<kvemu::FramedUsbDevice> TransportTest::plug(std::uint16_t product_id,
                                                            const std::string& identification) {
  kvemu::FramedDeviceConfig config;
  config.vendor_id = 0x4B56;
  config.product_id = product_id;
  config.release = 0x0100;
  config.identification = identification;
  auto device = std::make_shared<kvemu::FramedUsbDevice>(config);
  standin.registry().plug(1, device);
  return device;
}

std::shared_ptr<kvemu::FramedUsbDevice> TransportTest::plug_probe(const std::string& model,
                                                                  const std::string& serial) {
  return plug(0x10, "Kelvane," + model + "," + serial + ",REV C");
}

// The list is marked stale first, so the refresh builds it anew even if it still counted as valid.
void TransportTest::rebuild() {
  kv::transport::invalidate_port_list();
  kv::transport::refresh_port_list();
}

}  // namespace kvtest
