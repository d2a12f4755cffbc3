// Every unit below the port table in its load-time state for one test: a
// fake clock and host, a support folder holding the stand-in libusb, a
// probe registry of the test's own, and discovery aimed at loopback.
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

// A trace-log line that ends with `text` (lines carry the library tag and indentation).
bool logged(const std::vector<std::string>& lines, const std::string& text);

class TransportTest : public ::testing::Test {
 protected:
  TransportTest();
  ~TransportTest() override;

  // A device of the maker with this identification text, seen from the next rebuild.
  std::shared_ptr<kvemu::FramedUsbDevice> plug(std::uint16_t product_id, const std::string& identification);
  // "Kelvane,<model>,<serial>,REV C" on product id 0x10.
  std::shared_ptr<kvemu::FramedUsbDevice> plug_probe(const std::string& model, const std::string& serial);
  // Rebuilds the table now.
  void rebuild();

  kv::testing::SharedSandbox sandbox;
  kv::testing::RegistrySandbox registry;
  kv::testing::TempDir support;
  kvemu::LibusbStandin standin{support.path()};
};

}  // namespace kvtest
