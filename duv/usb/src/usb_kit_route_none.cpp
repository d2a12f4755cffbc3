// This build starts no driver kit: it has no devices to add, and a transfer
// on a kit record moves nothing.
#include "kv/usb/usb_kit_route.h"

namespace kv::usb {

wdusbDeviceObjectArray kit_route_devices() { return {}; }

bool kit_route_write(const wdusbDeviceObject&, const std::uint8_t*, std::size_t) { return false; }

bool kit_route_read(const wdusbDeviceObject&, std::span<std::uint8_t>, std::size_t& received, std::uint32_t) {
  received = 0;
  return false;
}

bool kit_route_read_block(const wdusbDeviceObject&, std::uint8_t*, std::size_t, std::uint32_t) {
  return false;
}

}  // namespace kv::usb
