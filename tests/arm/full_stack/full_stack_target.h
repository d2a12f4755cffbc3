// The whole client stack against an emulated target, for end-to-end tests
// and benchmarks: shared registry, host sandbox (fake host and clock),
// support folder with the stand-in libusb and the debug library as its
// assembly routine puts it together (kv/assembly/debug_library.h) on one
// side; an emulated USB probe whose shift engine drives an EmulatedTarget on
// the other.
//
//   kv::testing::FullStackTarget stack;           // units reset and set up
//   kv::testing::FullStackConfig config;
//   config.protocol = kv::kDapProtocolJtag;       // or kDapProtocolSwd
//   config.target.bus = core;                     // AP 0 reaches this
//   config.target.device = core;                  // the reset line holds this
//   config.target.mem_ap.base = ...;              // ROM table pointer
//   config.extra_aps[1] = std::make_shared<kvemu::arm::MdmAp>(*core);
//   ASSERT_TRUE(stack.open(std::move(config)));   // port open, cable reset
//   ... kv:: calls ...
//   stack.request_count();                        // probe round trips so far
//
// One FullStackTarget at a time: the client units are process-wide. The
// destructor closes the port and resets every unit again.
//
// CMake: link kvarm_full_stack_testing; the assembly brings the library's
// host link and trace tag. With Unicorn present the library brings
// kvemulator_cortex_m along.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/arm/access_port.h"
#include "kvemu/arm/emulated_target.h"
#include "kvemu/arm/probe_shift_adapter.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/libusb_standin.h"

namespace kv::testing {

struct FullStackConfig {
  // kDapProtocolSwd or kDapProtocolJtag, chosen before the presets go up.
  std::uint8_t protocol = kv::arm::kDapProtocolSwd;
  kvemu::arm::EmulatedTargetConfig target;
  // Access ports besides the MEM-AP at AP 0, by AP number.
  std::map<std::uint8_t, std::shared_ptr<kvemu::arm::AccessPort>> extra_aps;
};

// The emulated side alone: the target behind the emulated USB probe on the
// USB device that a FullStackTarget plugs in. A benchmark builds a second one
// to replay the stack's USB traffic into.
struct EmulatedProbe {
  explicit EmulatedProbe(FullStackConfig config);

  std::unique_ptr<kvemu::arm::EmulatedTarget> target;
  std::shared_ptr<kvemu::arm::ProbeShiftAdapter> adapter;
  std::shared_ptr<kvemu::FramedUsbDevice> device;
};

class FullStackTarget {
 public:
  FullStackTarget();
  ~FullStackTarget();
  FullStackTarget(const FullStackTarget&) = delete;
  FullStackTarget& operator=(const FullStackTarget&) = delete;

  // Plugs the probe in, loads the port driver for it and resets the cable
  // (contact, SWD or JTAG as `protocol` says, presets, speed). Call once.
  ::testing::AssertionResult open(FullStackConfig config);

  kvemu::arm::EmulatedTarget& target() { return *probe_->target; }
  kvemu::FramedUsbDevice& device() { return *probe_->device; }
  FakeHost& host() { return sandbox_.host; }
  FakeClock& clock() { return sandbox_.clock; }
  // Where the product looks for its support files (the stand-in libusb among them).
  const std::string& support_folder() const { return support_.path(); }
  // Complete USB requests the probe has received: one per round trip.
  std::size_t request_count() const { return probe_ ? probe_->device->requests().size() : 0; }
  // Host output lines containing `text`.
  int output_lines_with(const std::string& text) const;

 private:
  SharedSandbox sandbox_;
  RegistrySandbox registry_;
  TempDir support_;
  kvemu::LibusbStandin standin_{support_.path()};
  std::unique_ptr<EmulatedProbe> probe_;
};

}  // namespace kv::testing
