// Device lists: search by serial, add or update, append.
#include "kv/usb/usb_device_record.h"

#include <cstdint>
#include <string>

#include "kv/kstring.h"

namespace kv::usb {

// Keeps device lists that count from 1, so index 0 is free to mean not found or no room. The
// serial, compared without regard to case, is the key: adding a known serial overwrites its
// record, while appending a whole list does not look for duplicates. A record is filled in two
// stages, first with placeholders made from the open handle, then with the words of the
// identification text.
std::int32_t find_usb_device_by_serial(std::string_view serial, const wdusbDeviceObjectArray& list) {
  const std::string wanted = upper_case(serial);
  for (std::int32_t i = 1; i <= list.count && i <= kMaxUsbDevices; ++i)
    if (upper_case(list.entries[i].serial) == wanted) return i;
  return 0;
}

void copy_usb_device_record(wdusbDeviceObject& destination, const wdusbDeviceObject& source) {
  destination = source;
}

std::int32_t add_usb_device_to_list(wdusbDeviceObjectArray& list, const wdusbDeviceObject& record) {
  std::int32_t index = find_usb_device_by_serial(record.serial, list);
  // In a list of 3, a new serial gets index 4. If that is past kMaxUsbDevices, the list stays
  // unchanged and 0 is returned.
  if (index == 0) index = list.count + 1;
  if (index < 1 || index > kMaxUsbDevices) return 0;
  copy_usb_device_record(list.entries[index], record);
  if (index > list.count) list.count = index;
  return index;
}

void append_usb_device_list(wdusbDeviceObjectArray& destination, const wdusbDeviceObjectArray& source) {
  for (std::int32_t i = 1; i <= source.count && i <= kMaxUsbDevices; ++i) {
    if (destination.count >= kMaxUsbDevices) return;
    std::int32_t index = destination.count + 1;
    copy_usb_device_record(destination.entries[index], source.entries[i]);
    destination.count = index;
    // The selection moves along with its record: source entry 2, appended after 5 entries, makes
    // current 7. A source without a selection leaves the destination's as it was.
    if (i == source.current) destination.current = index;
  }
}

void init_unknown_device_record(wdusbDeviceObject& record, LibusbDeviceHandle* handle) {
  // The handle value serves as a stand-by serial, which tells open devices apart until they
  // identify themselves.
  const ShortStr255 digits = hex_int64(reinterpret_cast<std::uintptr_t>(handle));
  record.name = digits;
  record.serial = digits;
  record.description = "Kelvane,UNKNOWN," + digits + ",,,,,";
  record.vendor_id = 255;
  record.product_id = 255;
  record.release_number = 0;
  record.interface_number = 255;
  record.handle = handle;
  record.kept_open = false;
  record.driver = last_driver_used_type::LDU_none;
  record.ip_address.clear();
  record.stale_replies_drained = false;
}

// Word 3 gives name and serial, then word 1 replaces the serial unless it is the maker's name.
// "ab12,16,Unit7" yields name Unit7 and serial AB12. Missing words leave the placeholders in
// place.
void apply_usb_identification(wdusbDeviceObject& record, std::string_view text) {
  record.description = text;
  const std::string name = trim_string(extract_word(3, record.description, ","));
  if (!name.empty()) {
    record.name = name;
    record.serial = name;
  }
  const std::string first = trim_string(extract_word(1, record.description, ","));
  if (!first.empty() && first != "Kelvane") record.serial = upper_case(first);
}

ShortStr255 usb_network_address_text(std::span<const std::uint8_t, 4> bytes) {
  return ShortStr255(std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
                     std::to_string(bytes[2]) + "." + std::to_string(bytes[3]));
}

// The bounds are 0x0910 and 0x0939, both included.
bool usb_is_known_release(std::uint16_t value) { return value >= 2320 && value <= 2361; }

}  // namespace kv::usb
