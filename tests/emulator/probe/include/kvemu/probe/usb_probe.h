// The maker's USB probe on the emulated bus: a framed device with the
// probe's vendor and product numbers whose payloads go to a ProbeModel.
//
//   auto probe = std::make_shared<kvemu::ProbeModel>();
//   registry.plug(1, kvemu::make_usb_probe(probe));
#pragma once

#include <memory>
#include <string>

#include "kvemu/framed_usb_device.h"
#include "kvemu/probe/probe_model.h"

namespace kvemu {

inline constexpr const char* kUsbProbeIdentification = "Kelvane,USB-TH-ARM,P123,REV C";

std::shared_ptr<FramedUsbDevice> make_usb_probe(std::shared_ptr<ProbeModel> probe,
                                                std::string identification = kUsbProbeIdentification);

}  // namespace kvemu
