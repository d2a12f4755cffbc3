// One emulated USB probe behind the stand-in libusb, opened as port 21, with
// every unit in its load-time state, a fake clock and a fake host.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kv/testing/capture_log.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/probe/probe_model.h"
#include "kvemu/probe/usb_probe.h"

namespace probetest {

using Bytes = std::vector<std::uint8_t>;

bool logged(const std::vector<std::string>& lines, const std::string& text);

class ProbeTest : public ::testing::Test {
 protected:
  ProbeTest();
  void start_library();
  ~ProbeTest() override;

  // A fresh library load: every unit reset, the probe unplugged.
  void restart_library();
  // Plugs the emulated probe, rebuilds the port table and opens port 21.
  void open_probe(kvemu::ProbeModelConfig config = {},
                  std::string identification = kvemu::kUsbProbeIdentification);
  // The same emulated probe plugged in again (after restart_library) and opened.
  void plug_probe_again(std::string identification = kvemu::kUsbProbeIdentification);
  // The command bytes of every request the probe got.
  const std::vector<Bytes>& requests() const { return device->requests(); }
  void clear_requests() {
    device->clear_transfers();
    seen_before = device->requests().size();
  }
  std::vector<Bytes> new_requests() const;

  kv::testing::SharedSandbox sandbox;
  kv::testing::RegistrySandbox registry;
  kv::testing::TempDir support;
  kvemu::LibusbStandin standin{support.path()};
  std::shared_ptr<kvemu::FramedUsbDevice> device;
  std::shared_ptr<kvemu::ProbeModel> probe;
  std::size_t seen_before = 0;
};

}  // namespace probetest
