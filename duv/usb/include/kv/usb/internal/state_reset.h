// Test-only resets of the USB units' process-wide state to load-time values.
#pragma once

namespace kv::usb::internal {

void reset_libusb_binding();  // unloads the library
void reset_usb_frames();
void reset_usb_device_access();
void reset_usb_device_list();
void reset_usb_enumeration();

// All of the above, the device list first.
void reset_usb_units();

}  // namespace kv::usb::internal
