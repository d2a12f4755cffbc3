#include "usb_fixture.h"

#include <algorithm>

#include "kv/host_settings.h"
#include "kv/shared_probe_registry.h"
#include "kv/usb/wdusb_decl.h"

namespace kvtest {

kvemu::FramedDeviceConfig device_config(std::uint16_t product_id, std::uint16_t release,
                                        std::string identification) {
  kvemu::FramedDeviceConfig config;
  config.vendor_id = kVendor;
  config.product_id = product_id;
  config.release = release;
  config.identification = std::move(identification);
  return config;
}

UsbTest::UsbTest() {
  kv::registry::init_shared_probe_registry();
  sandbox.host.install();
  EXPECT_TRUE(kv::set_support_folder_override(support.path()));
  kv::usb::try_load_usb_library();
}

UsbTest::~UsbTest() {
  // Closing the library also closes open devices and gives back their probe slots, so the registry
  // must still be there.
  kv::usb::close_usb_library();
  kv::registry::finalize_shared_probe_registry();
}

std::shared_ptr<kvemu::FramedUsbDevice> UsbTest::plug(kvemu::FramedDeviceConfig config, std::uint8_t bus) {
  auto device = std::make_shared<kvemu::FramedUsbDevice>(std::move(config));
  plugged_ids.push_back(standin.registry().plug(bus, device));
  return device;
}

std::shared_ptr<kvemu::FramedUsbDevice> UsbTest::plug_probe(std::string serial, std::uint16_t product_id,
                                                            std::uint16_t release) {
  return plug(device_config(product_id, release, "Kelvane,USB-TH-ARM," + serial + ",REV C"));
}

void UsbTest::unplug_all() {
  standin.registry().unplug_all();
  plugged_ids.clear();
}

bool UsbTest::host_output_contains(const std::string& text) const {
  const auto& output = sandbox.host.output();
  return std::any_of(output.begin(), output.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace kvtest

namespace kvtest {

std::vector<std::string> UsbTest::slot_texts() {
  std::vector<std::string> texts;
  for (std::uint32_t n = 1; n <= kv::registry::kRegistrySlotCount; ++n)
    texts.push_back(kv::registry::read_registry_slot(n).str());
  return texts;
}

}  // namespace kvtest
