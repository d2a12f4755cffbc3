// The list of open USB devices, the current device and the wanted serials.
#include "kv/usb/wdusb_decl.h"
#include "kv/unit_state.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kv/shared_probe_registry.h"
#include "kv/usb/libusb_binding.h"
#include "kv/usb/usb_device_access.h"
#include "kv/usb/usb_frames.h"
#include "kv/usb/usb_kit_route.h"

using kv::registry::claim_registry_slot;
using kv::registry::registry_slot_serial;
using kv::registry::release_registry_slot;

namespace kv::usb {
namespace {

// Bounds libusb writes only; a kit write is passed no timeout.
constexpr std::uint32_t kUsbWriteTimeoutMs = 5000;

struct UsbDeviceListState {
  wdusbDeviceObjectArray devices;
  // During an open this holds the serials asked for; afterwards it is rewritten with the serials
  // of the devices in the list.
  UsbSerialList wanted_serials;
  // The texts of the probe slots this list claimed, each once, exactly as
  // written: the release looks for what was claimed, not for the device's
  // serial, which differs in case for a device made for another firm.
  std::vector<std::string> claimed_texts;
  // Tells that a load was attempted, not that it succeeded.
  bool load_tried = false;
};

UsbDeviceListState& state() {
  static UnitState<UsbDeviceListState> s;
  return *s;
}

// Entries count from 1, so a current of 0 means no device is selected and an empty list never
// passes.
bool current_in_range() {
  const wdusbDeviceObjectArray& list = state().devices;
  return list.current >= 1 && list.current <= list.count;
}

// A text without a serial field could never be released again: it is not claimed.
void claim_probe_slot(const wdusbDeviceObject& device) {
  std::vector<std::string>& claimed = state().claimed_texts;
  const std::string text = device.description.str();
  if (registry_slot_serial(text).empty() || std::find(claimed.begin(), claimed.end(), text) != claimed.end())
    return;
  // A claim that returns 0 is not recorded, so the release never gives up a slot this list did not
  // get.
  if (claim_registry_slot(text) != 0) claimed.push_back(text);
}

void release_probe_slots() {
  std::vector<std::string> claimed;
  // The member is emptied before the first release, so if a release throws, a later call cannot
  // release the same texts twice.
  claimed.swap(state().claimed_texts);
  for (const std::string& text : claimed) release_registry_slot(registry_slot_serial(text));
}

}  // namespace

const wdusbDeviceObjectArray& usb_device_list() { return state().devices; }
const UsbSerialList& open_usb_serials() { return state().wanted_serials; }
bool usb_library_load_tried() { return state().load_tried; }

last_driver_used_type current_usb_device_driver() {
  if (!current_in_range()) return last_driver_used_type::LDU_none;
  return state().devices.entries[state().devices.current].driver;
}

ShortStr255 get_current_usb_device_serial() {
  if (!current_in_range()) return {};
  return state().devices.entries[state().devices.current].serial;
}

// The pointer goes into the shared list, which refresh_usb_device_list refills in place: fetch it
// again after an open or close instead of keeping it.
wdusbDeviceObjectPtr current_usb_device_record() {
  if (!current_in_range()) return nullptr;
  return &state().devices.entries[state().devices.current];
}

void refresh_usb_device_list() {
  wdusbDeviceObjectArray& list = state().devices;
  list.count = 0;
  list.current = 0;
  append_usb_device_list(list, libusb_opened_devices());
  // After libusb's: a probe on both paths stays a libusb device.
  wdusbDeviceObjectArray kit = kit_route_devices();
  kit.current = 0;
  append_usb_device_list(list, kit);
}

// Makes the device with this serial current and claims its probe slot. False leaves the previous
// selection as it was.
bool select_usb_device(std::string_view serial) {
  wdusbDeviceObjectArray& list = state().devices;
  const std::int32_t i = find_usb_device_by_serial(serial, list);
  if (i <= 0) return false;
  if (list.entries[i].driver == last_driver_used_type::LDU_windriver) {
    list.current = i;
    claim_probe_slot(list.entries[i]);
    return true;
  }
  if (list.entries[i].driver != last_driver_used_type::LDU_libusb) return false;
  wdusbDeviceObjectArray& opened = libusb_opened_devices();
  // The libusb list has its own numbering and its own current index, so the serial is looked up
  // there too. Both indexes are set only once both lookups succeed, which keeps the two lists on
  // the same device.
  const std::int32_t j = find_usb_device_by_serial(serial, opened);
  if (j <= 0) return false;
  list.current = i;
  opened.current = j;
  claim_probe_slot(list.entries[i]);
  return true;
}

// Reopens the whole wanted set, not just the new serials. With A already wanted and B requested
// without the close option, A and B are both closed and opened again, but the result speaks for B
// alone. An empty request returns true.
bool open_usb_devices(kvOpenUsbDeviceOpenOption option, const std::vector<std::string>& serials) {
  UsbDeviceListState& s = state();
  if (option == kvOpenUsbDeviceOpenOption::kvCloseExistingUsbConnections) s.wanted_serials.clear();
  for (const std::string& serial : serials) s.wanted_serials.insert(serial);
  const UsbSerialList working = s.wanted_serials;

  close_usb_devices();
  libusb_open_devices(working);
  refresh_usb_device_list();

  bool result = true;
  // A missing serial makes the result false without stopping the loop. Each successful selection
  // replaces the one before, so for A, B with both selectable, B ends up current.
  for (const std::string& serial : serials) {
    if (find_usb_device_by_serial(serial, s.devices) == 0)
      result = false;
    else
      select_usb_device(serial);
  }
  // Serials that did not open are dropped here, so a later call that adds devices does not try
  // them again.
  s.wanted_serials.clear();
  for (std::int32_t i = 1; i <= s.devices.count; ++i)
    s.wanted_serials.insert(s.devices.entries[i].serial.str());
  return result;
}

bool open_usb_device_by_serial(kvOpenUsbDeviceOpenOption option, std::string_view serial) {
  return open_usb_devices(option, {std::string(serial)});
}

void close_usb_devices() {
  try {
    release_probe_slots();
    libusb_close_all_devices();
  } catch (...) {
    // The list is rebuilt on failure too, so that it follows what libusb still has open before the
    // caller sees the exception.
    refresh_usb_device_list();
    throw;
  }
  refresh_usb_device_list();
}

// Sends through the driver of the current device. A driver other than LDU_none comes only from an
// index in range, so the record dereferenced for the kit route is not null.
bool usb_write(const std::uint8_t* buffer, std::size_t length) {
  switch (current_usb_device_driver()) {
    case last_driver_used_type::LDU_libusb:
      return usb_send_packet(current_usb_device_record(), buffer, length, kUsbWriteTimeoutMs);
    case last_driver_used_type::LDU_windriver:
      return kit_route_write(*current_usb_device_record(), buffer, length);
    case last_driver_used_type::LDU_none:
      break;
  }
  return false;
}

bool usb_read(std::span<std::uint8_t> buffer, std::size_t& received, std::uint32_t timeout_ms) {
  // Zeroed first, so a caller sees no bytes received when no device is selected.
  received = 0;
  switch (current_usb_device_driver()) {
    case last_driver_used_type::LDU_libusb:
      return usb_receive_packet(current_usb_device_record(), buffer, received, timeout_ms);
    case last_driver_used_type::LDU_windriver:
      return kit_route_read(*current_usb_device_record(), buffer, received, timeout_ms);
    case last_driver_used_type::LDU_none:
      break;
  }
  return false;
}

// Unlike usb_read it reports no byte count: the caller learns only success or failure for the
// requested length.
bool usb_read_current_block(std::uint8_t* buffer, std::size_t length, std::uint32_t timeout_ms) {
  switch (current_usb_device_driver()) {
    case last_driver_used_type::LDU_libusb:
      return usb_read_block(current_usb_device_record(), buffer, length, timeout_ms);
    case last_driver_used_type::LDU_windriver:
      return kit_route_read_block(*current_usb_device_record(), buffer, length, timeout_ms);
    case last_driver_used_type::LDU_none:
      break;
  }
  return false;
}

void clear_usb_transfer_status() { reset_libusb_status(); }

// Only libusb keeps a status here: 0 is also the answer for a kit device or when none is selected.
std::int32_t usb_last_status() {
  if (current_usb_device_driver() != last_driver_used_type::LDU_libusb) return 0;
  return static_cast<std::int32_t>(libusb_status());
}

void try_load_usb_library() {
  // Set before the load, so a failed or throwing attempt counts as tried as well.
  state().load_tried = true;
  load_libusb();
}

// The next port enumeration loads libusb again, so a later session finds its probes.
void close_usb_library() {
  // Devices go first, because closing them still needs the libusb binding that the next call takes
  // down.
  close_usb_devices();
  close_libusb();
  state().load_tried = false;
}

}  // namespace kv::usb
