// The handlers the kit calls on its own thread when a device of the maker
// arrives or leaves. They touch the device lists only under the lists' lock.
#include <algorithm>
#include <array>

#include "kit_device_lists.h"
#include "kit_frames.h"
#include "kv/kstring.h"
#include "kv/prog/link/usb_driver_kit.h"
#include "kv/time_base.h"
#include "kv/transport/wdusb_kit.h"
#include "kv/usb/usb_frames.h"

namespace kv::prog {
namespace kit_detail {

// The record's handle field has the libusb type, so the kit's handle is only stored under that
// type. kit_handle_of turns it back; it must not be given to libusb.
void set_kit_handle(usb::wdusbDeviceObject& device, WD_HANDLE handle) {
  device.handle = static_cast<usb::LibusbDeviceHandle*>(handle);
}

}  // namespace kit_detail

namespace {

using kit_detail::driver_state;
using kit_detail::DriverContext;

constexpr std::uint32_t kOnBoardInterface = 2;

// Clears the flag however the handler ends.
struct AttachInProgress {
  AttachInProgress() { driver_state().attach_in_progress = true; }
  ~AttachInProgress() { driver_state().attach_in_progress = false; }
  // A copy would clear the flag when it is destroyed, while the handler is still running.
  AttachInProgress(const AttachInProgress&) = delete;
  AttachInProgress& operator=(const AttachInProgress&) = delete;
};

// Product ids 0x80 to 0x8F are taken on interface 2 whatever the context says: 0x85 passes with
// interface 2 and fails with 0. Other products must match the context's interface, which a driver
// start resets to 0.
bool accepted_interface(std::uint16_t product_id, std::uint32_t interface_number,
                        const DriverContext& context) {
  if (product_id >= 0x80 && product_id <= 0x8F) return interface_number == kOnBoardInterface;
  return interface_number == context.interface_number;
}

bool ask(const usb::wdusbDeviceObject& device, std::span<const std::uint8_t> request,
         std::array<std::uint8_t, usb::kUsbLongPayloadLimit>& reply, std::uint32_t& length) {
  // The reply is read only if the request went out, so a failed write does not cost the read
  // timeout.
  return kit_detail::write_frame(device, request.data(), static_cast<std::uint32_t>(request.size())) &&
         kit_detail::read_frame(device, reply, length, kKitIdentityTimeoutMs);
}

void identify(usb::wdusbDeviceObject& device) {
  // Must come first: a stale reply still in the pipe would be taken for the answer to the identify
  // request.
  drain_usb_input(device);
  std::array<std::uint8_t, usb::kUsbLongPayloadLimit> reply{};
  std::uint32_t length = 0;
  if (ask(device, usb::kUsbIdentifyRequest, reply, length))
    usb::apply_usb_identification(device,
                                  std::string_view(reinterpret_cast<const char*>(reply.data()), length));
  // The length test guards the fixed span of four bytes. A failed read leaves length at 0, so an
  // old length cannot slip through.
  if (usb::usb_reports_network_address(device.product_id) &&
      ask(device, usb::kUsbNetworkAddressRequest, reply, length) && length >= 4)
    device.ip_address = usb::usb_network_address_text(std::span<const std::uint8_t, 4>(reply.data(), 4));
}

// Alternate setting 0 is chosen for the identity exchange; attach() selects the context's setting
// once the device is wanted.
bool prepared_pipes(WD_HANDLE handle, std::uint32_t interface_number) {
  return transport::wdu_set_interface(handle, interface_number, 0) == transport::kKitStatusSuccess &&
         transport::wdu_reset_pipe(handle, transport::kKitRequestPipe) == transport::kKitStatusSuccess &&
         transport::wdu_reset_pipe(handle, transport::kKitReplyPipe) == transport::kKitStatusSuccess;
}

bool wanted_serial(const std::vector<std::string>& wanted, std::string_view serial) {
  // Both sides are put in upper case, so "ab12" finds "AB12".
  const std::string key = upper_case(serial);
  return std::any_of(wanted.begin(), wanted.end(),
                     [&](const std::string& s) { return upper_case(s) == key; });
}

// Lists the device and tells whether it is to be taken: a known probe that
// came back, or one the caller asked for.
bool listed_and_wanted(const usb::wdusbDeviceObject& device) {
  kit_detail::KitDeviceLists& lists = driver_state().lists;
  std::lock_guard lock(lists.mutex);
  // Done before the decision, so a device that is then refused still shows up in the enumerated
  // list.
  usb::add_usb_device_to_list(lists.enumerated, device);
  const std::int32_t known = usb::find_usb_device_by_serial(device.serial, lists.attached);
  // Index 0 means not found. A known entry counts as come back only after usb_detach_handler has
  // cleared kept_open; one still open does not.
  const bool came_back = known != 0 && !lists.attached.entries[static_cast<std::size_t>(known)].kept_open;
  return came_back || wanted_serial(lists.wanted, device.serial);
}

// Works on its own copy, so kept_open is already true when the record enters the list and the
// checked pipe routines accept it.
bool take(usb::wdusbDeviceObject device) {
  device.kept_open = true;
  kit_detail::KitDeviceLists& lists = driver_state().lists;
  std::lock_guard lock(lists.mutex);
  const std::int32_t index = usb::add_usb_device_to_list(lists.attached, device);
  if (index == 0) return false;
  // The device taken last becomes the current one.
  lists.attached.current = index;
  return true;
}

// Answers -1 to take the device and 0 to leave it. Interface, serial and alternate setting are
// checked in that order, so a device on the wrong interface is neither delayed nor listed.
int attach(WD_HANDLE handle, const WDU_DEVICE_INFO& info, const DriverContext& context) {
  usb::wdusbDeviceObject device;
  usb::init_unknown_device_record(device, nullptr);
  kit_detail::set_kit_handle(device, handle);
  device.driver = usb::last_driver_used_type::LDU_windriver;
  device.vendor_id = static_cast<std::uint16_t>(info.vendor_id);
  device.product_id = static_cast<std::uint16_t>(info.product_id);
  device.release_number = static_cast<std::uint16_t>(info.release);
  device.interface_number = info.interface_number;
  if (!accepted_interface(device.product_id, device.interface_number, context)) return 0;
  // Each delay is read once into a local, since another thread may change it between the test and
  // the sleep. If both are set they add up: 100 and 50 give 150 ms.
  if (const std::uint32_t extra = driver_state().extra_attach_delay_ms; extra != 0) sleep_ms(extra);
  if (const std::uint32_t delay = driver_state().attach_delay_ms; delay != 0) sleep_ms(delay);
  // A failure here is not final: the device is still listed, with whatever its record holds
  // without the identity.
  if (prepared_pipes(handle, device.interface_number)) identify(device);
  if (!listed_and_wanted(device)) return 0;
  if (transport::wdu_set_interface(handle, device.interface_number, context.alternate_setting) !=
      transport::kKitStatusSuccess)
    return 0;
  return take(device) ? -1 : 0;
}

}  // namespace

// Runs on the kit's thread: nothing may leave it as an exception.
int usb_attach_handler(WD_HANDLE device, const WDU_DEVICE_INFO* info, void* context) {
  // Stands before the argument check so that the flag is set and cleared on each way out,
  // including a caught exception.
  AttachInProgress attaching;
  if (info == nullptr || context == nullptr) return 0;
  try {
    return attach(device, *info, *static_cast<const DriverContext*>(context));
  } catch (...) {
    return 0;
  }
}

void usb_detach_handler(WD_HANDLE device, void*) {
  kit_detail::KitDeviceLists& lists = driver_state().lists;
  std::lock_guard lock(lists.mutex);
  const std::int32_t index = find_device_by_handle(device, lists.attached);
  // The entry stays in the list with its serial, which is how listed_and_wanted recognises the
  // device when it returns.
  if (index != 0) lists.attached.entries[static_cast<std::size_t>(index)].kept_open = false;
}

}  // namespace kv::prog
