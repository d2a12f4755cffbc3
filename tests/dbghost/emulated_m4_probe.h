// The emulated USB probe with a Cortex-M4 behind it that runs the test
// firmware kvfw_m4 from its flash, as after power-on: the target of the
// engine's tests and of dbghost. Plug it into the stand-in libusb's buses
// and the product finds it as USB probe 1 (port 21), over SWD or JTAG as the
// product chooses.
//
//   kvemu::LibusbStandin usb(support_folder);
//   kv::testing::EmulatedM4Probe probe;
//   probe.plug(usb.registry());
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kvemu/arm/emulated_target.h"
#include "kvemu/arm/probe_shift_adapter.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/probe/probe_model.h"
#include "kvemu/usb_bus_registry.h"

namespace kv::testing {

// One access of the debugger to the core's memory, as the MEM-AP made it.
struct MemoryAccess {
  std::uint32_t address;
  unsigned size;
  bool write;
  bool operator==(const MemoryAccess&) const = default;
};

class MemoryAccessLog;

class EmulatedM4Probe {
 public:
  explicit EmulatedM4Probe(
      kvemu::cortex_m::CoreConfig core = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4));
  ~EmulatedM4Probe();
  EmulatedM4Probe(const EmulatedM4Probe&) = delete;
  EmulatedM4Probe& operator=(const EmulatedM4Probe&) = delete;

  // Into bus 1 (seen from the next bus scan on); a second plug is ignored.
  void plug(kvemu::UsbBusRegistry& buses);
  // Out of the bus: open handles fail from now on.
  void unplug();
  bool plugged() const { return buses_ != nullptr; }

  kvemu::cortex_m::CortexMCore& core() { return *core_; }
  kvemu::arm::EmulatedTarget& target() { return *target_; }
  kvemu::ProbeModel& probe() { return *probe_; }
  kvemu::FramedUsbDevice& device() { return *device_; }
  // The firmware's loop counter, read without running the core.
  std::uint32_t firmware_counter() const;
  // The debugger's accesses below the private peripheral bus (flash, RAM,
  // fault holes), oldest first.
  const std::vector<MemoryAccess>& memory_accesses() const;
  void clear_memory_accesses();
  // For hosts that run long and read none of the record lists: the probe's,
  // the device's and the shift engine's lists keep only their newest entries
  // (kvemu/record_list.h); the request count still counts every request.
  void limit_records_for_long_runs();

 private:
  std::shared_ptr<kvemu::cortex_m::CortexMCore> core_;
  std::shared_ptr<MemoryAccessLog> access_log_;
  std::unique_ptr<kvemu::arm::EmulatedTarget> target_;
  std::shared_ptr<kvemu::arm::ProbeShiftAdapter> adapter_;
  std::shared_ptr<kvemu::ProbeModel> probe_;
  std::shared_ptr<kvemu::FramedUsbDevice> device_;
  kvemu::UsbBusRegistry* buses_ = nullptr;
  std::uint32_t device_id_ = 0;
};

}  // namespace kv::testing
