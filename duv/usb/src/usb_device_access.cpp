// The bus walk: open each device of the maker, identify it, list it, and
// keep open the ones asked for.
#include "kv/usb/usb_device_access.h"
#include "kv/unit_state.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/usb/libusb_binding.h"
#include "kv/usb/usb_frames.h"
#include "usb_log.h"

namespace kv::usb {
namespace {

// Walks the libusb busses, opens the devices whose ids pass the filter, claims their interface,
// asks them to identify themselves and records the answers. The found list carries over from walk
// to walk and is pruned at the end of each, while the opened list holds the handles still in use.
// Both lists count from 1 and share one state object with the id filters. A handle opened by the
// walk is either moved to the opened list or closed before the next device is visited.
constexpr int kIdentifyRetries = 3;

struct UsbDeviceAccessState {
  wdusbDeviceObjectArray found;
  wdusbDeviceObjectArray opened;
  std::uint16_t vendor_id_filter = kKelvaneUsbVendorId;
  // 0 stands for any product.
  std::uint16_t product_id_filter = 0;
};

UsbDeviceAccessState& state() {
  static UnitState<UsbDeviceAccessState> s;
  return *s;
}

// The vendor has no wildcard and must match exactly. With the product filter at 0x0081, product
// 0x0082 of the same vendor is passed over.
bool walk_looks_at(std::uint16_t vendor_id, std::uint16_t product_id) {
  const UsbDeviceAccessState& s = state();
  return vendor_id == s.vendor_id_filter && (s.product_id_filter == 0 || product_id == s.product_id_filter);
}

using ReplyBuffer = std::array<std::uint8_t, kUsbLongPayloadLimit>;

// A failed send ends the exchange at once, so no time is spent waiting for a reply to a request
// that did not go out. The reply buffer has room for the largest payload a long frame may carry.
bool exchange(const wdusbDeviceObject& device, const std::array<std::uint8_t, 2>& request,
              std::uint32_t timeout_ms, ReplyBuffer& reply, std::size_t& length) {
  return usb_send_packet(&device, request.data(), request.size(), timeout_ms) &&
         usb_receive_packet(&device, reply, length, timeout_ms);
}

// The result is logged and not acted on; identify retries whether or not the clear worked.
void log_clear_halt(const wdusbDeviceObject& device, std::uint16_t endpoint, const char* shown) {
  int result = libusb_clear_halt(device.handle, endpoint);
  usb_log(std::string("libusb_list_or_open_device : libusb_clear_halt(usb_handle,$") + shown + ") = $" +
          hex_long(static_cast<std::uint32_t>(result)).str());
}

// A device that stopped in the middle of a transfer answers once its pipes
// are cleared.
bool identify(const wdusbDeviceObject& device, ReplyBuffer& reply, std::size_t& length) {
  if (exchange(device, kUsbIdentifyRequest, kUsbIdentifyTimeoutMs, reply, length)) return true;
  log_clear_halt(device, static_cast<std::uint16_t>(kUsbRequestEndpoint), "02");
  log_clear_halt(device, static_cast<std::uint16_t>(kUsbReplyEndpoint), "81");
  // With the first try this makes at most four exchanges before a silent device is given up.
  for (int attempt = 0; attempt < kIdentifyRetries; ++attempt)
    if (exchange(device, kUsbIdentifyRequest, usb_retry_timeout_ms, reply, length)) return true;
  return false;
}

void query_network_address(wdusbDeviceObject& device) {
  ReplyBuffer reply{};
  std::size_t length = 0;
  // The fixed span below needs four bytes, so a shorter reply is ignored and the address stays
  // empty, as the record was initialised. Bytes after the fourth are not used.
  if (!exchange(device, kUsbNetworkAddressRequest, usb_retry_timeout_ms, reply, length) || length < 4) return;
  device.ip_address = usb_network_address_text(std::span<const std::uint8_t, 4>(reply.data(), 4));
}

void close_device(const wdusbDeviceObject& device) {
  // The release has to come first, because the handle is no longer valid after the close.
  libusb_release_interface(device.handle, static_cast<int>(device.interface_number));
  libusb_close(device.handle);
}

// Keeps the device open when its serial is wanted and no device of the same
// serial is open already.
void keep_or_close(wdusbDeviceObject& device, const UsbSerialList* serials) {
  wdusbDeviceObjectArray& opened = state().opened;
  const bool wanted = serials != nullptr && serials->find(device.serial.view()) != serials->end();
  if (wanted && find_usb_device_by_serial(device.serial, opened) == 0) {
    usb_log("Keeping Device Opened!");
    // Set before the record is copied into the list, so that the stored copy carries the flag.
    device.kept_open = true;
    const std::int32_t index = add_usb_device_to_list(opened, device);
    // Index 0 means the list is full; control then falls through to the close, so the handle does
    // not leak.
    if (index > 0) {
      opened.current = index;
      return;
    }
  }
  close_device(device);
}

void visit_device(LibusbDevice& usb_device, const UsbSerialList* serials,
                  std::vector<std::string>& identified) {
  usb_log("libusb_list_or_open_device :  About to Open Device");
  LibusbDeviceHandle* handle = libusb_open(&usb_device);
  if (handle == nullptr) return;
  wdusbDeviceObject device;
  // Must run before the assignments below: it fills the ids, interface and driver with
  // placeholders that would otherwise overwrite the real values.
  init_unknown_device_record(device, handle);
  device.driver = last_driver_used_type::LDU_libusb;
  device.vendor_id = usb_device.descriptor.idVendor;
  device.product_id = usb_device.descriptor.idProduct;
  device.release_number = usb_device.descriptor.bcdDevice;
  // Products 0x80 to 0x8F talk on interface 2, the others on 0; 0x85 gives 2 and 0x90 gives 0.
  device.interface_number = device.product_id >= 0x80 && device.product_id <= 0x8F ? 2 : 0;
  libusb_claim_interface(handle, static_cast<int>(device.interface_number));
  // Comes after the claim, which libusb needs before bulk transfers, and before the identify
  // request, so that a leftover reply is not taken for its answer.
  drain_stale_replies(device);

  ReplyBuffer reply{};
  std::size_t length = 0;
  if (!identify(device, reply, length)) {
    close_device(device);
    return;
  }
  usb_log("libusb_list_or_open_device : Packet Received Successfully");
  apply_usb_identification(device, std::string_view(reinterpret_cast<const char*>(reply.data()), length));
  if (usb_reports_network_address(device.product_id)) query_network_address(device);
  // This copy is made before the decision to keep the device open, so its kept_open is false and
  // its handle may be closed a moment later. Use the opened list for transfers.
  add_usb_device_to_list(state().found, device);
  identified.push_back(device.serial.str());
  keep_or_close(device, serials);
}

// A device the walk looked for and did not identify is gone (unplugged, or
// no longer answering): it leaves the found list.
void drop_devices_not_identified(const std::vector<std::string>& identified) {
  wdusbDeviceObjectArray& found = state().found;
  wdusbDeviceObjectArray kept;
  for (std::int32_t i = 1; i <= found.count; ++i) {
    const wdusbDeviceObject& device = found.entries[i];
    const bool seen = std::any_of(identified.begin(), identified.end(), [&](const std::string& serial) {
      return upper_case(serial) == upper_case(device.serial);
    });
    // Devices outside the current filter were not asked in this walk, so their absence from the
    // identified serials proves nothing and they stay. After the product filter changes, entries
    // for other products therefore survive.
    if (seen || !walk_looks_at(device.vendor_id, device.product_id)) add_usb_device_to_list(kept, device);
  }
  found = kept;
}

void log_device(const LibusbBus& bus, const LibusbDevice& device) {
  if (!debug_log_active()) return;
  debug_log("USB_BUS : " + std::string(bus.dirname) + " USB_DEV : " + std::string(device.filename));
  debug_log("USB_DEV : VID $" + hex_word(device.descriptor.idVendor).str() + " PID $" +
            hex_word(device.descriptor.idProduct).str());
}

}  // namespace

const wdusbDeviceObjectArray& libusb_found_devices() { return state().found; }
wdusbDeviceObjectArray& libusb_opened_devices() { return state().opened; }

std::uint16_t usb_vendor_id_filter() { return state().vendor_id_filter; }
void set_usb_vendor_id_filter(std::uint16_t vendor_id) { state().vendor_id_filter = vendor_id; }
std::uint16_t usb_product_id_filter() { return state().product_id_filter; }
void set_usb_product_id_filter(std::uint16_t product_id) { state().product_id_filter = product_id; }

bool libusb_open_devices(const UsbSerialList& serials) {
  // Closing first empties the opened list, so the count compared at the end of the walk covers
  // this request alone.
  libusb_close_all_devices();
  return libusb_list_or_open_device(&serials);
}

// With no serials the walk only lists and returns true, even when nothing was found. Otherwise the
// result tells whether the opened count equals the number of serials: if two are asked for and one
// is plugged in, it returns false but leaves that one open. Devices already open before a direct
// call count too.
bool libusb_list_or_open_device(const UsbSerialList* serials) {
  if (serials != nullptr)
    usb_log("libusb_list_or_open_device(serial=" + usb_serial_list_text(*serials) + ")");
  usb_log("libusb_list_or_open_device:1");
  // libusb 0.1 needs this order: initialise, scan the busses, then scan the devices on them. The
  // lists walked below are the result of these scans.
  libusb_init();
  usb_log("libusb_list_or_open_device:2");
  libusb_find_busses();
  usb_log("libusb_list_or_open_device:3");
  libusb_find_devices();

  std::vector<std::string> identified;
  for (LibusbBus* bus = libusb_get_busses(); bus != nullptr; bus = bus->next) {
    if (bus->devices == nullptr) usb_log("USB_DEV NOT ASSIGNED!!!!!!!");
    for (LibusbDevice* device = bus->devices; device != nullptr; device = device->next) {
      log_device(*bus, *device);
      if (walk_looks_at(device->descriptor.idVendor, device->descriptor.idProduct))
        visit_device(*device, serials, identified);
    }
  }
  drop_devices_not_identified(identified);
  if (serials == nullptr) return true;
  return static_cast<std::size_t>(state().opened.count) == serials->size();
}

void libusb_close_all_devices() {
  wdusbDeviceObjectArray& opened = state().opened;
  for (std::int32_t i = 1; i <= opened.count; ++i) {
    close_device(opened.entries[i]);
    opened.entries[i].kept_open = false;
  }
  // The records are not wiped; a count of 0 puts them out of use, and a later add overwrites them.
  opened.count = 0;
  opened.current = 0;
}

}  // namespace kv::usb
