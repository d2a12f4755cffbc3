/*
 * Looks up USB devices by text or by driver kit handle, and reports, filters and closes them. Both
 * searches count entries from 1, which leaves 0 free to mean not found; the name lookup depends on
 * this.
 */
#include "kv/prog/link/usb_device_selection.h"

#include "kv/kstring.h"
#include "kv/prog/link/usb_driver_kit.h"
#include "kv/transport/ftdi_d2xx.h"
#include "kv/usb/usb_device_access.h"
#include "kv/usb/wdusb_decl.h"

namespace kv::prog {

// The lookup text of a stand-alone programmer is its network address.
std::int32_t find_device_by_serial(std::string_view serial, usb::wdusbDeviceObjectArray list) {
  // Both sides are upper-cased, so "ab12" finds "AB12"; among equal entries the first wins.
  const std::string key = upper_case(serial);
  for (std::int32_t i = 1; i <= list.count; ++i)
    if (upper_case(list.entries[static_cast<std::size_t>(i)].ip_address.view()) == key) return i;
  return 0;
}

std::int32_t find_device_by_handle(WD_HANDLE handle, usb::wdusbDeviceObjectArray list) {
  for (std::int32_t i = 1; i <= list.count; ++i)
    if (kit_handle_of(list.entries[static_cast<std::size_t>(i)]) == handle) return i;
  return 0;
}

// The name is left empty when no device matches.
void usb_device_name_by_serial(ShortStr255& name, std::string_view serial) {
  name.clear();
  const usb::wdusbDeviceObjectArray& found = usb::libusb_found_devices();
  if (const std::int32_t i = find_device_by_serial(serial, found); i != 0)
    name = found.entries[static_cast<std::size_t>(i)].name;
}

// Asks the general device list, not the libusb list that the name lookup searches.
bool usb_devices_present() { return usb::usb_device_list().count > 0; }

void restrict_usb_product_to_1() { usb::set_usb_product_id_filter(1); }

void close_usb_links() {
  usb::libusb_close_all_devices();
  transport::unload_ftdi_library();
}

}  // namespace kv::prog
