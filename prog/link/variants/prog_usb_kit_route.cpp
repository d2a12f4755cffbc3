// This library's probes through the driver kit: the devices the kit took over
// join the USB device list, and transfers on them go through the kit's pipes.
// A device is looked up again at each transfer, so one that the kit reported
// gone moves nothing.
#include <limits>
#include <optional>

#include "kv/prog/link/usb_driver_kit.h"
#include "kv/usb/usb_kit_route.h"

namespace kv::usb {
namespace {

std::optional<wdusbDeviceObject> open_kit_device(const wdusbDeviceObject& device) {
  const wdusbDeviceObjectArray attached = prog::attached_kit_devices();
  const std::int32_t i = prog::find_device_by_handle(prog::kit_handle_of(device), attached);
  if (i == 0 || !attached.entries[static_cast<std::size_t>(i)].kept_open) return std::nullopt;
  return attached.entries[static_cast<std::size_t>(i)];
}

constexpr bool fits(std::size_t length) { return length <= std::numeric_limits<std::int32_t>::max(); }

}  // namespace

wdusbDeviceObjectArray kit_route_devices() {
  const wdusbDeviceObjectArray attached = prog::attached_kit_devices();
  wdusbDeviceObjectArray open;
  for (std::int32_t i = 1; i <= attached.count; ++i)
    if (attached.entries[static_cast<std::size_t>(i)].kept_open)
      add_usb_device_to_list(open, attached.entries[static_cast<std::size_t>(i)]);
  return open;
}

bool kit_route_write(const wdusbDeviceObject& device, const std::uint8_t* data, std::size_t length) {
  const std::optional<wdusbDeviceObject> open = open_kit_device(device);
  if (!open || !fits(length)) return false;
  return prog::usb_pipe_write(&*open, data, static_cast<std::uint32_t>(length));
}

bool kit_route_read(const wdusbDeviceObject& device, std::span<std::uint8_t> buffer, std::size_t& received,
                    std::uint32_t timeout_ms) {
  received = 0;
  const std::optional<wdusbDeviceObject> open = open_kit_device(device);
  std::uint32_t n = 0;
  if (!open || !prog::usb_pipe_read(&*open, buffer, n, timeout_ms)) return false;
  received = n;
  return true;
}

bool kit_route_read_block(const wdusbDeviceObject& device, std::uint8_t* buffer, std::size_t length,
                          std::uint32_t timeout_ms) {
  const std::optional<wdusbDeviceObject> open = open_kit_device(device);
  if (!open || !fits(length)) return false;
  return prog::usb_read_block(&*open, buffer, static_cast<std::int32_t>(length), timeout_ms);
}

}  // namespace kv::usb
