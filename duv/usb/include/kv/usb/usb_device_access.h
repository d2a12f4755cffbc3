// The libusb side of the maker's devices: walking the buses, identifying
// each device of the maker's vendor id by a request, keeping open the ones
// whose serials were asked for, and closing them again.
//
// Two lists: the found list (the devices identified by the latest walk that
// looked at them; a device that no longer answers, or was unplugged, drops
// out at the next walk) and the opened list (the devices kept open, the last
// one kept current).
#pragma once

#include <cstdint>

#include "kv/usb/usb_device_record.h"
#include "kv/usb/usb_serial_list.h"

namespace kv::usb {

// No vendor id was assigned to the maker: this one is ours.
inline constexpr std::uint16_t kKelvaneUsbVendorId = 0x4B56;

const wdusbDeviceObjectArray& libusb_found_devices();
wdusbDeviceObjectArray& libusb_opened_devices();

// Vendor id of the devices the walk looks at; product id 0 takes any product.
std::uint16_t usb_vendor_id_filter();
void set_usb_vendor_id_filter(std::uint16_t vendor_id);
std::uint16_t usb_product_id_filter();
void set_usb_product_id_filter(std::uint16_t product_id);

// Closes every opened device, then walks the buses keeping `serials` open.
bool libusb_open_devices(const UsbSerialList& serials);
// Walks the buses, identifies the maker's devices into the found list and
// keeps open those whose serials are listed (none without a list). With a
// list, true when every listed serial was opened.
bool libusb_list_or_open_device(const UsbSerialList* serials);
// Releases and closes every opened device; the opened list ends empty.
void libusb_close_all_devices();

}  // namespace kv::usb
