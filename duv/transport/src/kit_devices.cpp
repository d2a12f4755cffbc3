// Registering the maker's devices with the driver kit and identifying each
// device it reports, as the libusb walk does.
#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include "kit_entries.h"
#include "kv/kstring.h"
#include "kv/time_base.h"
#include "kv/usb/usb_device_access.h"

using kv::usb::add_usb_device_to_list;
using kv::usb::apply_usb_identification;
using kv::usb::find_usb_device_by_serial;
using kv::usb::kUsbIdentifyRequest;
using kv::usb::kUsbIdentifyTimeoutMs;
using kv::usb::kUsbNetworkAddressRequest;
using kv::usb::last_driver_used_type;
using kv::usb::LibusbDeviceHandle;
using kv::usb::usb_reports_network_address;
using kv::usb::wdusbDeviceObject;
using kv::usb::wdusbDeviceObjectArray;

namespace kv::transport {

using kit_detail::state;

namespace {

constexpr std::uint32_t kFirstWaitMs = 25;
// With wanted serials the wait is one fixed 25 ms step plus up to 20 more, 525 ms at the longest.
constexpr int kWaitsForWantedDevices = 20;
constexpr std::uint32_t kWaitWithoutWantedMs = 250;
constexpr std::uint32_t kArrivalStepMs = 100;
// An arrival that never finishes must not hold the open for ever.
constexpr int kArrivalSteps = 50;

// Counts an arrival for as long as its callback runs, and gives the count back on every way out,
// exceptions included. It cannot be copied, since a copy would count down a second time.
struct ArrivalInProgress {
  ArrivalInProgress() { ++state().devices.arrivals_in_progress; }
  ~ArrivalInProgress() { --state().devices.arrivals_in_progress; }
  ArrivalInProgress(const ArrivalInProgress&) = delete;
  ArrivalInProgress& operator=(const ArrivalInProgress&) = delete;
};

// One request and its reply. Nothing is read if the send failed, and length is then left as it
// was. The reply buffer must have room for the largest payload, whatever answer is expected.
bool ask(WDU_DEVICE_HANDLE device, const std::array<std::uint8_t, 2>& request, std::uint8_t* reply,
         std::size_t& length) {
  return wdusb_send_packet(device, request.data(), request.size()) &&
         wdusb_receive_packet(device, reply, length, kUsbIdentifyTimeoutMs);
}

// The record starts as an unknown device named by the kit's handle; the
// handle itself is the kit's, not a libusb one, and stays beside the list.
wdusbDeviceObject identified_device(WDU_DEVICE_HANDLE device, const WDU_DEVICE_INFO& info, bool& answered) {
  wdusbDeviceObject record;
  usb::init_unknown_device_record(record, static_cast<LibusbDeviceHandle*>(device));
  record.handle = nullptr;
  record.driver = last_driver_used_type::LDU_windriver;
  record.vendor_id = static_cast<std::uint16_t>(info.vendor_id);
  record.product_id = static_cast<std::uint16_t>(info.product_id);
  record.release_number = static_cast<std::uint16_t>(info.release);
  // Products 0x80 to 0x8F are always addressed on interface 2; others use the interface the kit
  // reported. So 0x85 gives 2 even when the kit says 0.
  record.interface_number =
      record.product_id >= 0x80 && record.product_id <= 0x8F ? 2 : info.interface_number;
  // The interface is selected before the pipes are reset, because endpoints belong to the selected
  // interface setting. Both pipes are reset before the first request goes out.
  wdu_set_interface(device, record.interface_number, 0);
  wdu_reset_pipe(device, kKitRequestPipe);
  wdu_reset_pipe(device, kKitReplyPipe);
  std::array<std::uint8_t, kKitFrameBufferSize> reply{};
  std::size_t length = 0;
  answered = ask(device, kUsbIdentifyRequest, reply.data(), length);
  // Without an answer the record holds only what the kit reported, and the caller discards it.
  if (!answered) return record;
  // The record must take what it needs here, because the address request below reuses the same
  // reply buffer.
  apply_usb_identification(record, std::string_view(reinterpret_cast<const char*>(reply.data()), length));
  // The address is an extra: if this request fails or brings fewer than four bytes, the device
  // still counts as answered and the record keeps the address it had.
  if (usb_reports_network_address(record.product_id) &&
      ask(device, kUsbNetworkAddressRequest, reply.data(), length) && length >= 4)
    record.ip_address = usb::usb_network_address_text(std::span<const std::uint8_t, 4>(reply.data(), 4));
  return record;
}

// Runs on the kit's thread: nothing may leave it as an exception.
int on_arrival(WD_HANDLE device, const WDU_DEVICE_INFO* info, void*) {
  try {
    // Declared before the lock, so it is destroyed after it: when wait_for_arrivals sees the count
    // fall to zero, this arrival's list changes are complete.
    ArrivalInProgress arriving;
    if (info == nullptr) return 0;
    bool answered = false;
    wdusbDeviceObject record = identified_device(device, *info, answered);
    if (!answered) {
      wdusb_log("Kit device " + hex_int64(reinterpret_cast<std::uintptr_t>(device)).str() +
                " did not identify itself");
      return 0;
    }
    kit_detail::KitDevices& devices = state().devices;
    // Taken only after the identification exchange, so a slow device does not block opened_count
    // or other users of the lists.
    std::lock_guard lock(devices.mutex);
    add_usb_device_to_list(devices.found, record);
    const bool wanted = devices.wanted.contains(record.serial.view());
    // List positions start at 1, so 0 means the serial is not opened yet. A second report of an
    // opened serial is declined and leaves the first handle in place.
    if (!wanted || find_usb_device_by_serial(record.serial, devices.opened) != 0) return 0;
    record.kept_open = true;
    const std::int32_t index = add_usb_device_to_list(devices.opened, record);
    if (index == 0) return 0;
    // The handle goes to the same position as its record; kit_opened_handle and on_removal rely on
    // the two staying in step.
    devices.opened_handles[static_cast<std::size_t>(index)] = device;
    devices.opened.current = index;
    state().device = device;
    return 1;
  } catch (...) {
    return 0;
  }
}

// Rebuilds the opened list without the removed device, moving records and handles together. With
// handles A, B, C at 1 to 3, removing B leaves A at 1 and C at 2, and current becomes 2. The found
// list is not changed, so it still names the device until forget_kit_devices runs.
void on_removal(WD_HANDLE device, void*) {
  try {
    kit_detail::KitDevices& devices = state().devices;
    std::lock_guard lock(devices.mutex);
    wdusbDeviceObjectArray kept;
    std::array<WDU_DEVICE_HANDLE, usb::kUsbDeviceArraySize> kept_handles{};
    for (std::int32_t i = 1; i <= devices.opened.count; ++i) {
      if (devices.opened_handles[static_cast<std::size_t>(i)] == device) continue;
      const std::int32_t index =
          add_usb_device_to_list(kept, devices.opened.entries[static_cast<std::size_t>(i)]);
      kept_handles[static_cast<std::size_t>(index)] = devices.opened_handles[static_cast<std::size_t>(i)];
    }
    kept.current = kept.count;
    devices.opened = kept;
    devices.opened_handles = kept_handles;
    // Cleared so that wdusb_close_device does not later pass the handle of a removed device to the
    // kit.
    if (state().device == device) state().device = nullptr;
  } catch (...) {
  }
}

std::size_t opened_count() {
  kit_detail::KitDevices& devices = state().devices;
  std::lock_guard lock(devices.mutex);
  return static_cast<std::size_t>(devices.opened.count);
}

// Gives the kit's thread time to report devices. With wanted serials it polls and stops early once
// enough are opened; with none it has no goal to test and waits a flat 250 ms. Either way it then
// allows up to 50 steps of 100 ms, 5 seconds, for callbacks still running.
void wait_for_arrivals(std::size_t wanted) {
  if (wanted > 0) {
    sleep_ms(kFirstWaitMs);
    for (int i = 0; i < kWaitsForWantedDevices && opened_count() < wanted; ++i) sleep_ms(kFirstWaitMs);
  } else {
    sleep_ms(kWaitWithoutWantedMs);
  }
  for (int i = 0; i < kArrivalSteps && state().devices.arrivals_in_progress > 0; ++i)
    sleep_ms(kArrivalStepMs);
}

}  // namespace

namespace kit_detail {

// Takes the mutex itself, and std::mutex cannot be locked twice by one thread, so no caller may
// hold it. arrivals_in_progress is left alone because a callback may still be running and will
// count itself down.
void forget_kit_devices(KitDevices& devices) {
  std::lock_guard lock(devices.mutex);
  devices.found = {};
  devices.opened = {};
  devices.opened_handles.fill(nullptr);
  devices.wanted.clear();
}

}  // namespace kit_detail

// Registers for the devices and waits for them to arrive. True needs both a successful Init and as
// many opened devices as wanted serials. An empty list opens nothing but still fills the found
// list, so it serves to enumerate devices.
bool open_kit_devices(const std::vector<std::string>& serials) {
  auto& s = state();
  s.transfer_state = {};
  kit_detail::forget_kit_devices(s.devices);
  {
    // The wanted serials must be in place before Init, since arrivals can come on the kit's thread
    // from then on and are checked against them. The block ends the lock before that, so the
    // callbacks can take it.
    std::lock_guard lock(s.devices.mutex);
    s.devices.wanted.insert(serials.begin(), serials.end());
  }
  const std::size_t wanted = s.devices.wanted.size();
  const WDU_MATCH_TABLE match{usb::kKelvaneUsbVendorId, 0};
  const WDU_EVENT_TABLE events{&on_arrival, &on_removal, nullptr};
  WD_HANDLE registration = nullptr;
  const std::uint32_t status =
      s.loaded ? s.entries.Init(&registration, &match, 1, &events, "", 0) : kKitNotLoadedStatus;
  s.registration = registration;
  if (status != kKitStatusSuccess) {
    wdusb_show_and_log("Notice - Halberd USB driver did not initialize. (" + hex_long(status).str() + ")");
    wdusb_show_and_log("       - Library=" + s.library_name);
  }
  wait_for_arrivals(wanted);
  if (wanted > 0 && status == kKitStatusTimeout) {
    wdusb_log("Timeout expired for connection with the device.");
    wdusb_log("Check that the device is connected and try again.");
  }
  return status == kKitStatusSuccess && opened_count() == wanted;
}

const wdusbDeviceObjectArray& kit_found_devices() { return state().devices.found; }
const wdusbDeviceObjectArray& kit_opened_devices() { return state().devices.opened; }

// Positions run from 1 to count: with two opened devices, 1 and 2 are valid, while 0 and 3 give
// nullptr.
WDU_DEVICE_HANDLE kit_opened_handle(std::int32_t n) {
  const kit_detail::KitDevices& devices = state().devices;
  if (n < 1 || n > devices.opened.count) return nullptr;
  return devices.opened_handles[static_cast<std::size_t>(n)];
}

}  // namespace kv::transport
