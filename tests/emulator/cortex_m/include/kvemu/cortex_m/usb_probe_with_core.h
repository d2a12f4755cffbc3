// The emulated USB probe with a Cortex-M core behind it as one device for a
// bus: for runs where no test is in the process to hold the parts (the
// stand-in libusb's scripted "model=" lines). The device returned keeps the
// core, the target and the probe alive as long as anybody holds it.
//
//   registry.plug(1, kvemu::cortex_m::make_usb_probe_with_core(config, image));
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "kvemu/cortex_m/core_config.h"
#include "kvemu/framed_usb_device.h"

namespace kvemu::cortex_m {

// The Cortex-M4 of a scripted usb-probe-m4 line: the M4's defaults and a
// flash controller of 4 KiB sectors, which a flash algorithm can drive.
CoreConfig usb_probe_m4_config();

// `firmware` is loaded at the flash base, then the core comes out of reset.
// Null when the image does not fit the flash.
std::shared_ptr<FramedUsbDevice> make_usb_probe_with_core(const CoreConfig& config,
                                                          std::span<const std::uint8_t> firmware);

}  // namespace kvemu::cortex_m
