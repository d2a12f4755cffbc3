// Small look-ups on the USB device lists, and the close of the USB links at
// the library's close. Selecting a listed device by serial is the shared
// usb::select_usb_device; closing the list's devices is usb::close_usb_devices.
#pragma once

#include <string_view>

#include "kv/short_str.h"

namespace kv::prog {

// The name of the device whose lookup text is `serial` in the libusb walk's
// found list; empty when none.
void usb_device_name_by_serial(ShortStr255& name, std::string_view serial);
bool usb_devices_present();
void restrict_usb_product_to_1();
// Closes every libusb device, then unloads the FTDI library.
void close_usb_links();

}  // namespace kv::prog
