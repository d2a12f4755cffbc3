// A support folder holding the stand-in libusb, the shared units in their
// load-time state with a fake clock, the USB units reset, and a shared probe
// registry of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/libusb_standin.h"

namespace kvtest {

inline constexpr std::uint16_t kVendor = 0x4B56;

kvemu::FramedDeviceConfig device_config(std::uint16_t product_id, std::uint16_t release,
                                        std::string identification);

class UsbTest : public ::testing::Test {
 protected:
  UsbTest();
  ~UsbTest() override;

  // A framed device of the maker on `bus`, seen from the next scan.
  std::shared_ptr<kvemu::FramedUsbDevice> plug(kvemu::FramedDeviceConfig config, std::uint8_t bus = 1);
  std::shared_ptr<kvemu::FramedUsbDevice> plug_probe(std::string serial, std::uint16_t product_id = 0x10,
                                                     std::uint16_t release = 0x0100);
  void unplug_all();
  bool host_output_contains(const std::string& text) const;
  // The texts of the registry's four probe slots.
  static std::vector<std::string> slot_texts();

  kv::testing::SharedSandbox sandbox;
  kv::testing::RegistrySandbox registry;
  kv::testing::TempDir support;
  kvemu::LibusbStandin standin{support.path()};
  std::vector<std::uint32_t> plugged_ids;
};

}  // namespace kvtest
