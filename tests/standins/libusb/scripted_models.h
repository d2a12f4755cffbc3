// The device a scripted "model=" line names (kvemu/scripted_usb_devices.h).
#pragma once

#include <memory>
#include <string>

#include "kvemu/scripted_usb_devices.h"
#include "kvemu/usb_device_model.h"

namespace kvemu::standin {

// A relative firmware path is taken from `folder`, the scripted file's own.
// Null, with `error` saying why, when the model cannot be made.
std::shared_ptr<UsbDeviceModel> make_scripted_model(const ScriptedUsbDevice& device,
                                                    const std::string& folder, std::string& error);

}  // namespace kvemu::standin
