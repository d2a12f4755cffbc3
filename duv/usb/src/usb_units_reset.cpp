/*
 * Runs the USB units' resets in turn, from device list to libusb binding.
 */
#include "kv/usb/internal/state_reset.h"

namespace kv::usb::internal {

void reset_usb_units() {
  reset_usb_device_list();
  reset_usb_enumeration();
  reset_usb_device_access();
  reset_usb_frames();
  reset_libusb_binding();
}

}  // namespace kv::usb::internal
