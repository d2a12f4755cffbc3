/*
 * Assembles a USB debug probe with an emulated core behind it and returns the two as one device.
 * Requests pass from the USB device through the probe model and shift adapter to the target, which
 * accesses the core.
 */
#include "kvemu/cortex_m/usb_probe_with_core.h"

#include "kvemu/arm/emulated_target.h"
#include "kvemu/arm/probe_shift_adapter.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "kvemu/probe/probe_model.h"
#include "kvemu/probe/usb_probe.h"

namespace kvemu::cortex_m {
namespace {

// The shift adapter holds its target by reference: everything lives here together.
struct ProbeWithCore {
  // Members are destroyed in reverse order, so the device goes before the target it reaches, and
  // the target before the core.
  std::shared_ptr<CortexMCore> core;
  std::unique_ptr<arm::EmulatedTarget> target;
  std::shared_ptr<FramedUsbDevice> device;
};

}  // namespace

CoreConfig usb_probe_m4_config() {
  CoreConfig config = default_config(CoreType::m4);
  config.flash_controller = FlashControllerConfig{};
  return config;
}

std::shared_ptr<FramedUsbDevice> make_usb_probe_with_core(const CoreConfig& config,
                                                          std::span<const std::uint8_t> firmware) {
  auto parts = std::make_shared<ProbeWithCore>();
  parts->core = std::make_shared<CortexMCore>(config);
  if (!firmware.empty() && !parts->core->load(config.flash.base, firmware)) return nullptr;
  // Follows the load because the reset fetches stack and entry from the firmware's vector table.
  parts->core->system_reset();
  arm::EmulatedTargetConfig target;
  target.bus = parts->core;
  target.device = parts->core;
  target.mem_ap = mem_ap_config_for(config.type);
  parts->target = std::make_unique<arm::EmulatedTarget>(target);
  auto probe = std::make_shared<ProbeModel>();
  probe->set_shift_engine(std::make_shared<arm::ProbeShiftAdapter>(*parts->target));
  parts->device = make_usb_probe(probe);
  // Points at the device but shares ownership of the whole struct, so the core and target live as
  // long as the caller's pointer.
  return std::shared_ptr<FramedUsbDevice>(parts, parts->device.get());
}

}  // namespace kvemu::cortex_m
