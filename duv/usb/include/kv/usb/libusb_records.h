// The records of the libusb 0.1 API that the probe stack reads, under the
// names this stack uses for them: the bus and device lists that
// usb_get_busses hands out and the device descriptor inside each device.
// They belong to the library; their layout is in libusb01_abi.h.
#pragma once

#include <type_traits>

#include "kv/usb/libusb01_abi.h"

namespace kv::usb {

using LibusbDeviceDescriptor = ::usb_device_descriptor;
using LibusbDevice = ::usb_device;
using LibusbBus = ::usb_bus;
using LibusbDeviceHandle = ::usb_dev_handle;

static_assert(std::is_standard_layout_v<LibusbDevice> && std::is_standard_layout_v<LibusbBus>);

}  // namespace kv::usb
