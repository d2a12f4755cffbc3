// The server's units on the real stack: a copy of the program folder, the
// real session library connected to the emulated Cortex-M4 running the test
// firmware, the core halted. One per test suite; the packet handlers and the
// TCP server reach the target through it.
#pragma once

#include <memory>
#include <string>

#include "emulated_m4_probe.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/libusb_standin.h"

namespace kv::gdbserver::testing {

class EmulatedServerTarget {
 public:
  // `firmware_bin`: an image for the flash instead of the probe's own test
  // firmware. `cores`: how many cores the device description lists, all of
  // them the one emulated M4 (named "M4", then "M4_2", "M4_3", ...).
  explicit EmulatedServerTarget(
      kvemu::cortex_m::CoreConfig core = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4),
      const char* firmware_bin = nullptr, unsigned cores = 1);
  ~EmulatedServerTarget();
  EmulatedServerTarget(const EmulatedServerTarget&) = delete;
  EmulatedServerTarget& operator=(const EmulatedServerTarget&) = delete;

  bool connected() const { return connected_; }
  kv::testing::EmulatedM4Probe& probe() { return probe_; }
  std::uint32_t core_register(unsigned selector) { return probe_.core().core_register(selector); }
  std::uint32_t word_at(std::uint32_t address);
  // The copy of the program folder the session runs from, with its "/".
  const std::string& folder() const { return folder_; }

 private:
  kv::testing::SharedSandbox sandbox_;
  kv::testing::TempDir dir_;
  std::string folder_;
  std::unique_ptr<kvemu::LibusbStandin> usb_;
  kv::testing::EmulatedM4Probe probe_;
  bool connected_ = false;
};

}  // namespace kv::gdbserver::testing
